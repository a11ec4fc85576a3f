#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto {

// The editing behaviour of the emoji feature: it has no inline marker or line prefix.
struct EmojiEditing : EditorBehavior {};

} // namespace velto
