#pragma once

#include <QRectF>

#include <cstdint>
#include <optional>

#include "editor/presentation/EditorTableFrame.hpp"
#include "markdown/base/ByteRange.hpp"

namespace velto {

// The remembered horizontal offset of one wide table, keyed by its block.
struct TableScrollState {
    ByteRange blockRange;
    int32_t offset = 0;  // 16.16
    uint64_t stamp = 0;  // scroll stamp of the last change (recency)
};

// A laid-out table and the viewport it is shown through, in view coordinates.
struct TableViewportGeometry {
    EditorTableFrame frame;
    QRectF rect;
    int32_t offset = 0;  // clamped
};

struct TableScrollerDrag {
    ByteRange blockRange;
    double startX = 0;
    int32_t startOffset = 0;
};

// The thin scroller along a wide table's bottom edge.
struct TableScrollerGeometry {
    QRectF track;
    QRectF thumb;

    static constexpr double minimumViewportWidth = 24;
    static constexpr double minimumOverflow = 0.5;
    static constexpr double minimumThumbWidth = 32;

    // None when the viewport is too narrow or the content barely overflows.
    static std::optional<TableScrollerGeometry> of(const TableViewportGeometry& geometry);
};

} // namespace velto
