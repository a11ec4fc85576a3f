#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto {

// The editing behaviour of the footnote feature: it has no inline marker or line prefix.
struct FootnoteEditing : EditorBehavior {};

} // namespace velto
