#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto {

// The presentation of the mermaid feature: it hides no markup.
struct MermaidPresentation : PresentationProvider {};

} // namespace velto
