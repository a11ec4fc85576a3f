#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto {

// The editing behaviour of the HTML block feature: it has no inline marker or line prefix.
struct HtmlBlockEditing : EditorBehavior {};

} // namespace velto
