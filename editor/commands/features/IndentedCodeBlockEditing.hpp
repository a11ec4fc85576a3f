#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto {

// The editing behaviour of the indented code block feature: it has no inline marker or line prefix.
struct IndentedCodeBlockEditing : EditorBehavior {};

} // namespace velto
