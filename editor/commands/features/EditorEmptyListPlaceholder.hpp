#pragma once

#include <cstdint>

#include "editor/presentation/EditorListMarkerKind.hpp"
#include "markdown/base/ByteRange.hpp"

namespace velto {

// A line that holds only a list marker the parser did not take as one (the
// item being typed): layout draws a marker for it and hides the typed prefix.
struct EditorEmptyListPlaceholder {
    ByteRange rewrittenBlockRange; // the heading or paragraph the parser made of the line
    ByteRange concealedPrefix;     // from the line start to the caret
    uint64_t contentOffset = 0;    // the caret, where the item's content will begin
    uint16_t indentDepth = 0;
    EditorListMarkerKind kind = EditorListMarkerKind::unordered(0);

    friend constexpr bool operator==(const EditorEmptyListPlaceholder&, const EditorEmptyListPlaceholder&) = default;
};

} // namespace velto
