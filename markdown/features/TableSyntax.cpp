#include "markdown/features/TableSyntax.hpp"

#include "markdown/source/ByteScanner.hpp"

namespace velto::TableSyntax {

ByteRange trimmed(ByteRange range, const ByteWindow& window) {
    uint64_t start = range.lowerBound;
    while (start < range.upperBound && ByteScanner::isSpaceOrTab(window.byte(start))) {
        ++start;
    }
    return ByteRange{start, ByteScanner::trimTrailingWhitespace(window, ByteRange{start, range.upperBound})};
}

RowSplit splitRow(ByteRange range, const ByteWindow& window) {
    const ByteRange row = trimmed(range, window);
    RowSplit split;
    for (uint64_t offset = row.lowerBound; offset < row.upperBound; ++offset) {
        const uint8_t byte = window.byte(offset);
        if (byte == pipe) {
            split.pipes.push_back(ByteRange{offset, offset + 1});
        } else if (byte == backslash && offset + 1 < row.upperBound) {
            ++offset; // an escaped byte, '|' included, is cell content
        }
    }

    // Cells between the pipes; a leading and a trailing pipe open or close
    // the row without an empty cell beyond them.
    uint64_t cellStart = row.lowerBound;
    bool hasCellBeforeFirstPipe = true;
    bool hasCellAfterLastPipe = true;
    if (!split.pipes.empty()) {
        if (split.pipes.front().lowerBound == row.lowerBound) {
            hasCellBeforeFirstPipe = false;
        }
        if (split.pipes.back().upperBound == row.upperBound) {
            hasCellAfterLastPipe = false;
        }
    }
    auto addCell = [&](ByteRange cell) {
        if (static_cast<int64_t>(split.cells.size()) < maximumColumns) {
            split.cells.push_back(trimmed(cell, window));
        }
    };
    for (std::size_t index = 0; index < split.pipes.size(); ++index) {
        const ByteRange bar = split.pipes[index];
        if (index > 0 || hasCellBeforeFirstPipe) {
            addCell(ByteRange{cellStart, bar.lowerBound});
        }
        cellStart = bar.upperBound;
        if (static_cast<int64_t>(split.cells.size()) >= maximumColumns) {
            break;
        }
    }
    if (hasCellAfterLastPipe) {
        addCell(ByteRange{cellStart, row.upperBound});
    }
    return split;
}

std::optional<RowSplit> delimiterMatch(const LineFacts& facts, const ByteWindow& window) {
    if (facts.isBlank() || facts.indentColumns > maximumIndentColumns) {
        return std::nullopt;
    }
    const uint8_t first = window.byte(facts.indentEnd);
    if (first != hyphen && first != pipe && first != colon) {
        return std::nullopt;
    }
    RowSplit split = splitRow(facts.lineRange, window);
    if (split.pipes.empty() || split.cells.empty()) {
        return std::nullopt;
    }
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
