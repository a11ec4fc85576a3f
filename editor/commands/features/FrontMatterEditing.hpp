#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto {

// The editing behaviour of the front matter feature: it has no inline marker or line prefix.
struct FrontMatterEditing : EditorBehavior {};

} // namespace velto
