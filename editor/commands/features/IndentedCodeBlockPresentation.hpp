#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto {

// The presentation of the indented code block feature: it hides no markup.
struct IndentedCodeBlockPresentation : PresentationProvider {};

} // namespace velto
