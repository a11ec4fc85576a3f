#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto {

// The presentation of the emoji feature: it hides no markup.
struct EmojiPresentation : PresentationProvider {};

} // namespace velto
