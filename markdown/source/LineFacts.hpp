#pragma once

#include <cstdint>

#include "markdown/base/ByteRange.hpp"

namespace velto {

// The facts of one segment of a physical line: from the segment start (the
// line start, or the first byte after consumed container markers) to the
// line's content end.
struct LineFacts {
    ByteRange lineRange;          // segment start ..< content end (no terminator)
    uint8_t terminatorLength = 0; // copied from the physical line
    int64_t startColumn = 0;      // column at the segment start
    uint64_t indentEnd = 0;       // first byte that is neither space nor tab, or the content end
    int64_t indentColumns = 0;    // columns of the leading spaces and tabs, from startColumn

    constexpr LineFacts() = default;
    constexpr LineFacts(ByteRange lineRange, uint8_t terminatorLength, int64_t startColumn, uint64_t indentEnd,
                        int64_t indentColumns)
        : lineRange(lineRange), terminatorLength(terminatorLength), startColumn(startColumn),
          indentEnd(indentEnd), indentColumns(indentColumns) {}

    constexpr bool isBlank() const { return indentEnd == lineRange.upperBound; }
    constexpr uint64_t nextLineStart() const { return lineRange.upperBound + terminatorLength; }

    friend constexpr bool operator==(const LineFacts&, const LineFacts&) = default;
};
static_assert(sizeof(LineFacts) == 48, "LineFacts is produced for every line segment");

} // namespace velto
