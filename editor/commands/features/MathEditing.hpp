#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto {

// The editing behaviour of the math feature: it has no inline marker or line prefix.
struct MathEditing : EditorBehavior {};

} // namespace velto
