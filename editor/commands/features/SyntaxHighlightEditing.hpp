#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto {

// The editing behaviour of the syntax highlight feature: it has no inline marker or line prefix.
struct SyntaxHighlightEditing : EditorBehavior {};

} // namespace velto
