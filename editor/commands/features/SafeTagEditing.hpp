#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto {

// The editing behaviour of the safe tag feature: it has no inline marker or line prefix.
struct SafeTagEditing : EditorBehavior {};

} // namespace velto
