#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto {

// The editing behaviour of the line break feature: it has no inline marker or line prefix.
struct LineBreakEditing : EditorBehavior {};

} // namespace velto
