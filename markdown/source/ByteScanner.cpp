/*
 * Splits window bytes into physical lines and measures their indentation in columns. physicalLine
 * finds the content end and terminator length, segmentFacts combines that line with a start column
 * into LineFacts, and advance walks the leading whitespace those facts describe. No position is
 * remembered between calls, so the caller carries the offset and column from one step to the next.
 */
#include "markdown/source/ByteScanner.hpp"

#include "markdown/source/ByteSearch.hpp"

namespace velto::ByteScanner {

namespace {
const ByteSearch::ByteSet terminators{lineFeed, carriageReturn};
} // namespace

std::optional<PhysicalLine> physicalLine(const ByteWindow& window, uint64_t lineStart, uint64_t sourceEnd) {
    const uint64_t windowEnd = window.range.upperBound;
    // A window ending at the line start holds none of the line's bytes, which is acceptable just
    // at the source end, where the line is empty.
    if (window.range.lowerBound > lineStart || (windowEnd <= lineStart && lineStart != sourceEnd)) {
        return std::nullopt;
    }
    if (lineStart == sourceEnd) {
        return PhysicalLine{ByteRange::empty(lineStart), 0};
    }
    const std::size_t startIndex = static_cast<std::size_t>(lineStart - window.range.lowerBound);
    if (const auto index = ByteSearch::scanForTesting(window.bytes, terminators, static_cast<int64_t>(startIndex))) {
        const uint64_t offset = window.range.lowerBound + *index;
        if (window.byte(offset) == lineFeed) {
            return PhysicalLine{ByteRange{lineStart, offset}, 1};
        }
        // The line feed is looked for inside the window alone, so a carriage return as the
        // window's last byte counts as a terminator of length 1.
        const bool followedByLineFeed = offset + 1 < windowEnd && window.byte(offset + 1) == lineFeed;
        return PhysicalLine{ByteRange{lineStart, offset}, static_cast<uint8_t>(followedByLineFeed ? 2 : 1)};
    }
    // Without a terminator the content runs to the window's end, and length 0 makes the next line
    // start there.
    return PhysicalLine{ByteRange{lineStart, windowEnd}, 0};
}

// Tab width depends on the column where the tab stands. From column 0, two spaces and a tab reach
// column 4, so indentColumns is 4; from column 2, a lone tab also reaches 4 but counts as 2.
LineFacts segmentFacts(const ByteWindow& window, const PhysicalLine& line, uint64_t segmentStart,
                       int64_t startColumn) {
    const uint64_t contentEnd = line.lineRange.upperBound;
    uint64_t offset = segmentStart;
    int64_t columnReached = startColumn;
    while (offset < contentEnd) {
        const uint8_t byte = window.byte(offset);
        if (byte == space) {
            columnReached += 1;
        } else if (byte == tab) {
            columnReached = nextTabStop(columnReached);
        } else {
            break;
        }
        ++offset;
    }
    return LineFacts(ByteRange{segmentStart, contentEnd}, line.terminatorLength, startColumn, offset,
                     columnReached - startColumn);
}

int64_t column(const ByteWindow& window, uint64_t from, uint64_t to, int64_t startColumn) {
    int64_t columnReached = startColumn;
    for (uint64_t offset = from; offset < to; ++offset) {
        columnReached = window.byte(offset) == tab ? nextTabStop(columnReached) : columnReached + 1;
    }
    return columnReached;
}

// Zero or negative `columns` answers the segment start unchanged. Asking for 2 columns of a tab at
// column 0 answers the tab's own offset with column 2; a segment then started there at column 2
// measures the tab's other 2 columns.
std::pair<uint64_t, int64_t> advance(int64_t columns, const ByteWindow& window, const LineFacts& facts) {
    const int64_t target = facts.startColumn + columns;
    const uint64_t end = facts.lineRange.upperBound;
    uint64_t offset = facts.lineRange.lowerBound;
    int64_t columnReached = facts.startColumn;
    if (offset >= end || columnReached >= target) {
        return {offset, columnReached};
    }
    while (true) {
        const uint8_t byte = window.byte(offset);
        if (byte == space) {
            columnReached += 1;
        } else if (byte == tab) {
            const int64_t stop = nextTabStop(columnReached);
            if (stop > target) {
                return {offset, target}; // the tab is only partly consumed
            }
            columnReached = stop;
        } else {
            return {offset, columnReached};
        }
        ++offset;
        if (offset >= end || columnReached >= target) {
            return {offset, columnReached};
        }
    }
}

uint64_t trimTrailingWhitespace(const ByteWindow& window, ByteRange range) {
    uint64_t end = range.upperBound;
    // Testing `end - 1` after the bound check keeps the read inside the range; a range of
    // whitespace alone trims to its lower bound.
    while (end > range.lowerBound && isSpaceOrTab(window.byte(end - 1))) {
        --end;
    }
    return end;
}

uint64_t runLength(uint8_t byte, const ByteWindow& window, uint64_t from, uint64_t to) {
    uint64_t offset = from;
    while (offset < to && window.byte(offset) == byte) {
        ++offset;
    }
    return offset - from;
}

bool isOnlyWhitespace(const ByteWindow& window, ByteRange range) {
    for (uint64_t offset = range.lowerBound; offset < range.upperBound; ++offset) {
        if (!isSpaceOrTab(window.byte(offset))) {
            return false;
        }
    }
    return true;
}

} // namespace velto::ByteScanner
