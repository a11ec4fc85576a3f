#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto {

// The editing behaviour of the heading feature: it has no inline marker or line prefix.
struct HeadingEditing : EditorBehavior {};

} // namespace velto
