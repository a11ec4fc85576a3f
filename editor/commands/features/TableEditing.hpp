#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto {

// The editing behaviour of the table feature: it has no inline marker or line prefix.
struct TableEditing : EditorBehavior {};

} // namespace velto
