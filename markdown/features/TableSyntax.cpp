/*
 * Splits table rows into cells and pipes and decides whether a line is a delimiter row. Cheap
 * checks on indentation, first byte and permitted bytes come before the split, which allocates,
 * and only then is each cell's shape checked. Ranges are document offsets, not positions within
 * the window.
 */
#include "markdown/features/TableSyntax.hpp"

#include "markdown/base/ByteLanes.hpp"
#include "markdown/source/ByteScanner.hpp"

namespace velto::TableSyntax {

// An all-blank range comes back empty, placed at its upper bound.
ByteRange trimmed(ByteRange range, const ByteWindow& window) {
    uint64_t start = range.lowerBound;
    while (start < range.upperBound && ByteScanner::isSpaceOrTab(window.byte(start))) {
        ++start;
    }
    return ByteRange{start, ByteScanner::trimTrailingWhitespace(window, ByteRange{start, range.upperBound})};
}

RowSplit splitRow(ByteRange range, const ByteWindow& window) {
    RowSplit split;
    forEachRowPart(
        range, window, [&](ByteRange cell) { split.cells.push_back(cell); },
        [&](ByteRange bar) { split.pipes.push_back(bar); });
    return split;
}

// Bit i stands for the byte at from + i, so "a|b\" gives binary 1010. The pointer is not
// bounds-checked: from..to must lie inside the window and span at most 32 bytes, the width of the
// result. Sixteen bytes are compared at once, other lengths one by one.
uint32_t pipeOrBackslashBits(const ByteWindow& window, uint64_t from, uint64_t to) {
    const uint8_t* data = window.bytes.data() + (from - window.range.lowerBound);
    if (to - from == 16) {
        const ByteLanes::Lanes lanes = ByteLanes::load(data);
        return ByteLanes::bits(ByteLanes::equal(lanes, ByteLanes::splat(pipe)) |
                               ByteLanes::equal(lanes, ByteLanes::splat(backslash)));
    }
    uint32_t bits = 0;
    for (uint64_t index = 0; index < to - from; ++index) {
        bits |= static_cast<uint32_t>(data[index] == pipe || data[index] == backslash) << index;
    }
    return bits;
}

std::optional<RowSplit> delimiterMatch(const LineFacts& facts, const ByteWindow& window) {
    if (facts.isBlank() || facts.indentColumns > maximumIndentColumns) {
        return std::nullopt;
    }
    // The line is not blank, so there is a byte at the indent end.
    const uint8_t first = window.byte(facts.indentEnd);
    if (first != hyphen && first != pipe && first != colon) {
        return std::nullopt;
    }
    // A delimiter row holds pipes, colons, hyphens and blanks alone, and at
    // least one pipe: other lines are refused before they are split.
    bool anyPipe = false;
    for (uint64_t offset = facts.indentEnd; offset < facts.lineRange.upperBound; ++offset) {
        const uint8_t byte = window.byte(offset);
        if (byte != pipe && byte != colon && byte != hyphen && !ByteScanner::isSpaceOrTab(byte)) {
            return std::nullopt;
        }
        anyPipe = anyPipe || byte == pipe;
    }
    // Without a pipe, a line such as "---" is no delimiter row.
    if (!anyPipe) {
        return std::nullopt;
    }
    RowSplit split = splitRow(facts.lineRange, window);
    if (split.pipes.empty() || split.cells.empty()) {
        return std::nullopt;
    }
    // Each cell is an optional colon, at least one hyphen and an optional colon. In ":--:" the
    // offset goes from 0 to 1, 3 and 4, the cell's end. A lone ":" has no hyphen, and "- -" stops
    // at the blank, so either refuses the whole row.
    for (const ByteRange cell : split.cells) {
        uint64_t offset = cell.lowerBound;
        if (offset < cell.upperBound && window.byte(offset) == colon) {
            ++offset;
        }
        const uint64_t dashes = ByteScanner::runLength(hyphen, window, offset, cell.upperBound);
        if (dashes == 0) {
            return std::nullopt;
        }
        offset += dashes;
        if (offset < cell.upperBound && window.byte(offset) == colon) {
            ++offset;
        }
        if (offset != cell.upperBound) {
            return std::nullopt;
        }
    }
    return split;
}

Alignment alignment(std::span<const uint8_t> delimiterCell) {
    if (delimiterCell.empty()) {
        return Alignment::none;
    }
    // With one byte, front and back are the same, so a lone colon would otherwise count as
    // centred.
    if (delimiterCell.size() == 1) {
        return delimiterCell.front() == colon ? Alignment::left : Alignment::none;
    }
    const bool leading = delimiterCell.front() == colon;
    const bool trailing = delimiterCell.back() == colon;
    if (leading && trailing) {
        return Alignment::center;
    }
    if (leading) {
        return Alignment::left;
    }
    return trailing ? Alignment::right : Alignment::none;
}

} // namespace velto::TableSyntax
