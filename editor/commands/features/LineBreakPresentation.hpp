#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto {

// The presentation of the line break feature: it hides no markup.
struct LineBreakPresentation : PresentationProvider {};

} // namespace velto
