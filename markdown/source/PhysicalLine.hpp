#pragma once

#include <cstdint>

#include "markdown/base/ByteRange.hpp"

namespace velto {

// One line of the source: its content and the length of its terminator
// (0 at the end of the window or source, 1 for LF or a lone CR, 2 for CR LF).
struct PhysicalLine {
    ByteRange lineRange;
    uint8_t terminatorLength = 0;

    constexpr uint64_t nextLineStart() const { return lineRange.upperBound + terminatorLength; }

    friend constexpr bool operator==(PhysicalLine, PhysicalLine) = default;
};
static_assert(sizeof(PhysicalLine) == 24, "PhysicalLine is produced once per parsed line");

} // namespace velto
