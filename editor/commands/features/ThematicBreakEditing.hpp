#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto {

// The editing behaviour of the thematic break feature: it has no inline marker or line prefix.
struct ThematicBreakEditing : EditorBehavior {};

} // namespace velto
