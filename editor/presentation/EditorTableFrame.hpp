#pragma once

#include <cstdint>
#include <vector>

#include "markdown/base/ByteRange.hpp"

namespace velto {

// A laid-out table: its box, the width it may take before scrolling sideways,
// its column and row boundaries and the scale it is drawn at (65536 = natural size).
struct EditorTableFrame {
    ByteRange blockRange;
    int64_t y = 0;
    int64_t height = 0;
    int32_t width = 0;
    int32_t viewportWidth = 0;
    uint16_t indentDepth = 0;
    std::vector<int32_t> columnRules;
    std::vector<int64_t> rowRules;
    int32_t contentScale = 65536;

    friend bool operator==(const EditorTableFrame&, const EditorTableFrame&) = default;
};

} // namespace velto
