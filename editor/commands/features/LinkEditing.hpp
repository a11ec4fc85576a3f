#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto {

// The editing behaviour of the link feature: it has no inline marker or line prefix.
struct LinkEditing : EditorBehavior {};

} // namespace velto
