#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto {

// The editing behaviour of the callout feature: it has no inline marker or line prefix.
struct CalloutEditing : EditorBehavior {};

} // namespace velto
