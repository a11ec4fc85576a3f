#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "markdown/base/ByteRange.hpp"
#include "markdown/parse/LeafBoundary.hpp"
#include "markdown/source/ByteWindow.hpp"
#include "markdown/source/LineFacts.hpp"

// Pipe tables: splitting rows into cells at unescaped '|', delimiter rows and
// column alignments. Shared by the parser, table editing, layout and HTML.
namespace velto::TableSyntax {

inline constexpr uint8_t pipe = 0x7C;
inline constexpr uint8_t backslash = 0x5C;
inline constexpr uint8_t colon = 0x3A;
inline constexpr uint8_t hyphen = 0x2D;
inline constexpr int64_t maximumIndentColumns = 3;
// Cells kept per row; wider rows are cut (their pipes are all kept).
inline constexpr int64_t maximumColumns = 128;
// Body rows per table; the row after the last is left to other blocks.
inline constexpr int64_t maximumRows = LeafBoundary::maximumLines;

enum class Alignment : uint8_t {
    none = 0,
    left = 1,
    center = 2,
    right = 3,
};

struct RowSplit {
    std::vector<ByteRange> cells; // trimmed, at most `maximumColumns`
    std::vector<ByteRange> pipes; // every unescaped '|', one byte each

    friend bool operator==(const RowSplit&, const RowSplit&) = default;
};

// `range` without leading and trailing spaces and tabs; all-whitespace gives
// the empty range at its end.
ByteRange trimmed(ByteRange range, const ByteWindow& window);

RowSplit splitRow(ByteRange range, const ByteWindow& window);

// Bit i set when byte from + i is a pipe or a backslash, for the up to
// sixteen bytes from..<to (inside `window`).
uint32_t pipeOrBackslashBits(const ByteWindow& window, uint64_t from, uint64_t to);

// The split of `splitRow` in one pass, in document order: `onCell(ByteRange)`
// for each kept cell, `onPipe(ByteRange)` for each pipe; a cell comes before
// the pipe that ends it, an empty cell at a pipe after that pipe.
template <typename OnCell, typename OnPipe>
void forEachRowPart(ByteRange range, const ByteWindow& window, OnCell&& onCell, OnPipe&& onPipe) {
    const ByteRange row = trimmed(range, window);
    uint64_t cellStart = row.lowerBound;
    int64_t cells = 0;
    bool anyPipe = false;
    uint64_t escaped = row.upperBound; // the byte after a backslash, which is cell content
    for (uint64_t block = row.lowerBound; block < row.upperBound; block += 16) {
        for (uint32_t bits = pipeOrBackslashBits(window, block, std::min(block + 16, row.upperBound)); bits != 0;
             bits &= bits - 1) {
            const uint64_t offset = block + static_cast<uint64_t>(__builtin_ctz(bits));
            if (offset == escaped) {
                continue;
            }
            if (window.byte(offset) == backslash) {
                escaped = offset + 1;
                continue;
            }
            const ByteRange bar{offset, offset + 1};
            // A leading pipe opens the row without an empty cell before it.
            if (cells < maximumColumns && (anyPipe || offset != row.lowerBound)) {
                const ByteRange cell = trimmed(ByteRange{cellStart, offset}, window);
                ++cells;
                if (cell.lowerBound == offset) {
                    onPipe(bar);
                    onCell(cell);
                } else {
                    onCell(cell);
                    onPipe(bar);
                }
            } else {
                onPipe(bar);
            }
            anyPipe = true;
            cellStart = offset + 1;
        }
    }
    // A trailing pipe closes the row without an empty cell after it.
    if (cells < maximumColumns && (!anyPipe || cellStart != row.upperBound)) {
        onCell(trimmed(ByteRange{cellStart, row.upperBound}, window));
    }
}

// The split of a delimiter row ("|:--|--:|"), when the line is one.
std::optional<RowSplit> delimiterMatch(const LineFacts& facts, const ByteWindow& window);

// The alignment a trimmed delimiter cell sets.
Alignment alignment(std::span<const uint8_t> delimiterCell);

// Table leaf state word: column count (clamped to 65535) in bits 0-15, body
// rows so far (clamped to 2^32 - 1) in bits 16-47.
constexpr uint64_t packState(int64_t columns, int64_t rows) {
    const uint64_t c = columns < 0 ? 0 : columns > 0xFFFF ? 0xFFFF : static_cast<uint64_t>(columns);
    const uint64_t r = rows < 0 ? 0 : rows > int64_t{0xFFFFFFFF} ? 0xFFFFFFFF : static_cast<uint64_t>(rows);
    return c | (r << 16);
}
constexpr int64_t columns(uint64_t state) { return static_cast<int64_t>(state & 0xFFFF); }
constexpr int64_t rows(uint64_t state) { return static_cast<int64_t>((state >> 16) & 0xFFFFFFFF); }

} // namespace velto::TableSyntax
