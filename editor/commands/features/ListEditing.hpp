#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto {

// The editing behaviour of the list feature: it prefixes lines with "- ".
struct ListEditing : EditorBehavior {
    ListEditing() {
        linePrefix = "- ";
    }
};

} // namespace velto
