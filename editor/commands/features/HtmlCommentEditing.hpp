#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto {

// The editing behaviour of the HTML comment feature: it has no inline marker or line prefix.
struct HtmlCommentEditing : EditorBehavior {};

} // namespace velto
