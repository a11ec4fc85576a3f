#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto {

// The presentation of the thematic break feature: it hides no markup.
struct ThematicBreakPresentation : PresentationProvider {};

} // namespace velto
