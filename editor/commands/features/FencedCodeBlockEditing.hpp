#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto {

// The editing behaviour of the fenced code block feature: it has no inline marker or line prefix.
struct FencedCodeBlockEditing : EditorBehavior {};

} // namespace velto
