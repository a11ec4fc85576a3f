#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto {

// The editing behaviour of the paragraph feature: it has no inline marker or line prefix.
struct ParagraphEditing : EditorBehavior {};

} // namespace velto
