#pragma once

#include <cstdint>
#include <optional>

#include "editor/presentation/EditorListMarkerKind.hpp"
#include "markdown/base/ByteRange.hpp"

namespace velto {

// The marker drawn beside a list item's first display line.
struct EditorListMarker {
    ByteRange itemRange;
    std::optional<ByteRange> taskMarkerRange; // the task box bytes of a task item
    int64_t y = 0;
    int32_t height = 0;
    uint16_t indentDepth = 0;
    EditorListMarkerKind kind = EditorListMarkerKind::unordered(0);

    friend constexpr bool operator==(const EditorListMarker&, const EditorListMarker&) = default;
};

} // namespace velto
