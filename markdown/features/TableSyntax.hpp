#pragma once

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
