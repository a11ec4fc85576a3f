#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto {

// The editing behaviour of the mermaid feature: it has no inline marker or line prefix.
struct MermaidEditing : EditorBehavior {};

} // namespace velto
