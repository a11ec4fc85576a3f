#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto {

// The editing behaviour of the highlight feature: it has no inline marker or line prefix.
struct HighlightEditing : EditorBehavior {};

} // namespace velto
