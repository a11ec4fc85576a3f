#pragma once

#include <cstdint>

#include "editor/presentation/EditorTextStyle.hpp"
#include "markdown/base/ByteRange.hpp"

namespace velto {

// One visual line of a layout, in 16.16 fixed-point units.
struct EditorDisplayLine {
    ByteRange sourceRange;  // empty at offset o for an empty line (the caret goes to o)
    ByteRange blockRange;   // the block the line belongs to
    int64_t y = 0;          // top, in document coordinates
    int32_t height = 0;
    int32_t width = 0;      // measured content width; 0 for lines that are not measured
    uint16_t indentDepth = 0;
    EditorTextStyle style;
    int32_t x = 0;          // extra offset from the indented left edge

    friend constexpr bool operator==(const EditorDisplayLine&, const EditorDisplayLine&) = default;
};

} // namespace velto
