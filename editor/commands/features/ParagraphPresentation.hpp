#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto {

// The presentation of the paragraph feature: it hides no markup.
struct ParagraphPresentation : PresentationProvider {};

} // namespace velto
