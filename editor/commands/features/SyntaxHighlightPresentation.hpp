#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto {

// The presentation of the syntax highlight feature: it hides no markup.
struct SyntaxHighlightPresentation : PresentationProvider {};

} // namespace velto
