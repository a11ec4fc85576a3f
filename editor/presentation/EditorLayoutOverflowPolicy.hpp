#pragma once

#include <cstdint>

namespace velto {

// What a layout does with content wider than its column.
enum class EditorLayoutOverflowPolicy : uint8_t {
    preserve,          // the canvas: code keeps its source lines, wide content scrolls
    fitPaginatedWidth, // paginated output: code wraps to the available width
};

} // namespace velto
