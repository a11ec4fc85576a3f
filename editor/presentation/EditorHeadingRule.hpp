#pragma once

#include <cstdint>

#include "markdown/base/ByteRange.hpp"

namespace velto {

// The rule below a level-1 heading: drawn under its last display line.
struct EditorHeadingRule {
    ByteRange blockRange;
    int64_t lineBottom = 0;
    uint16_t indentDepth = 0;

    friend constexpr bool operator==(const EditorHeadingRule&, const EditorHeadingRule&) = default;
};

} // namespace velto
