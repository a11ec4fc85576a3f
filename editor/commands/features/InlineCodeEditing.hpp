#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto {

// The editing behaviour of the inline code feature: it has no inline marker or line prefix.
struct InlineCodeEditing : EditorBehavior {};

} // namespace velto
