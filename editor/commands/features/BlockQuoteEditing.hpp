#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto {

// The editing behaviour of the block quote feature: it prefixes lines with "> ".
struct BlockQuoteEditing : EditorBehavior {
    BlockQuoteEditing() {
        linePrefix = "> ";
    }
};

} // namespace velto
