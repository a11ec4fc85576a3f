#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto {

// The editing behaviour of the emphasis feature: it toggles with "**".
struct EmphasisEditing : EditorBehavior {
    EmphasisEditing() {
        inlineToggleMarker = "**";
    }
};

} // namespace velto
