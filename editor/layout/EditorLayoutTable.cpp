/*
 * Lays out one table as positioned text lines plus a frame with column and row rules. Column
 * widths come first, looked up or measured, then shared out over the available width. One walk
 * over the table's spans then collects pieces for the open cell, breaks them into lines when the
 * cell ends, and emits a row when the next row starts or the table ends. Line breaking works in
 * unscaled widths; the shrink factor for paginated output is applied only when heights, widths and
 * positions are written. `pass.y` moves down row by row and ends at the table's bottom edge.
 */
#include <algorithm>
#include <limits>

#include "editor/commands/features/TablePresentation.hpp"
#include "editor/layout/EditorLayout.hpp"
#include "editor/layout/EditorLayoutMeasure.hpp"
#include "editor/layout/EditorLayoutPass.hpp"
#include "editor/layout/EditorLineBreaking.hpp"
#include "markdown/base/SaturatingArithmetic.hpp"
#include "markdown/features/TableSyntax.hpp"
#include "markdown/source/ByteScanner.hpp"

namespace velto {
namespace {

using Category = MarkdownKindCategory;
using EditorLineBreaking::clampInt32;
// Fixed-point 1.0 for the table's shrink factor: a scale of 32768 draws the table at half size.
constexpr int64_t unitScale = 65536;

// Strips spaces and tabs around the delimiter cell before its alignment is read, so " :--: " is
// judged as ":--:". A blank cell passes an empty span.
TableSyntax::Alignment delimiterAlignment(ByteRange range, const MarkdownSource& source) {
    const std::vector<uint8_t> bytes = source.readBytes(range);
    std::size_t first = 0;
    std::size_t last = bytes.size();
    while (first < last && ByteScanner::isSpaceOrTab(bytes[first])) ++first;
    while (last > first && ByteScanner::isSpaceOrTab(bytes[last - 1])) --last;
    return TableSyntax::alignment(std::span<const uint8_t>(bytes).subspan(first, last - first));
}

} // namespace

void EditorLayout::layoutTable(Pass& pass, std::size_t index, uint16_t depth) const {
    const SyntaxSpan& table = pass.spans[index];
    std::optional<TableMeasurement::Columns> columns = tableColumns->lookup(table.range, metrics);
    if (!columns) {
        columns = tableColumns->measure(table.range, pass.spans, pass.source, *measurer, metrics,
                                        std::numeric_limits<int>::max(), index, &pass.runs);
    }
    const std::size_t count = columns->widths.size();
    // Without columns nothing is emitted and `pass.y` stays where it was.
    if (count == 0) return;

    const int64_t hPad = TablePresentation::horizontalPadding(metrics, rhythm);
    const int64_t lineHeight = measurer->lineHeight(EditorTextStyle::body);
    const int64_t vPad = TablePresentation::verticalPadding(metrics, rhythm);
    const int32_t minContent = TablePresentation::minimumContentWidth(metrics, rhythm);
    const std::size_t end = pass.descendantsEnd(index);
    std::vector<TableSyntax::Alignment> alignments;
    // Delimiters are collected in span order, so the position in `alignments` is the column
    // number. `emitRow` treats a column beyond the list as having no alignment.
    for (std::size_t at = index + 1; at < end; ++at) {
        if (pass.spans[at].role == MarkdownTokenRole::tableDelimiter) {
            alignments.push_back(delimiterAlignment(pass.spans[at].range, pass.source));
        }
    }

    // Each column pays padding on both sides. With a padding of 8 and three columns, 48 is
    // reserved, and an available width of 600 leaves 552 for content.
    const int32_t reserved = clampInt32(2 * hPad * static_cast<int64_t>(std::max<std::size_t>(count, 1)));
    const int32_t available = availableWidth(depth);
    const int32_t columnSpace = std::max(clampInt32(int64_t{available} - reserved), minContent);
    const TablePresentation::ColumnLayout layout =
        TablePresentation::columns(columns->widths, columns->minimumWidths, columnSpace, minContent);
    int64_t sumMinimum = 0;
    for (std::size_t column = 0; column < count; ++column) {
        sumMinimum += column < columns->minimumWidths.size()
                          ? std::max(columns->minimumWidths[column], minContent)
                          : std::max(minContent, 0);
    }
    // When even the minimum widths do not fit a page, columns keep at least their natural width
    // and the whole table is shrunk below, instead of squeezing the text into columns that are too
    // narrow.
    const bool keepNatural =
        overflowPolicy == EditorLayoutOverflowPolicy::fitPaginatedWidth && sumMinimum > columnSpace;
    std::vector<int32_t> columnWidths(count, 0);
    for (std::size_t column = 0; column < count; ++column) {
        const int32_t shared = column < layout.widths.size() ? layout.widths[column] : 0;
        columnWidths[column] = keepNatural ? std::max(columns->widths[column], shared) : shared;
    }

    // `cellX` holds where each column's content begins, inside its left padding. With a padding of
    // 8 and widths 100 and 50 it becomes 8, 124, 190, and `totalWidth` is 182.
    std::vector<int64_t> cellX(count + 1, hPad);
    int64_t totalWidth = 0;
    for (std::size_t column = 0; column < count; ++column) {
        cellX[column + 1] = cellX[column] + columnWidths[column] + 2 * hPad;
        totalWidth += columnWidths[column] + 2 * hPad;
    }
    totalWidth = std::max<int64_t>(totalWidth, 1);
    int64_t scale = unitScale;
    if (overflowPolicy == EditorLayoutOverflowPolicy::fitPaginatedWidth && available < totalWidth) {
        // An available width of 300 for a table 600 wide gives 32768. The lower limit of 1 keeps
        // the scale from reaching zero, the upper one keeps it from enlarging.
        scale = std::clamp<int64_t>(int64_t{available} * unitScale / totalWidth, 1, unitScale);
    }
    // Rounds to nearest, and a positive value never drops below 1, so thin lines and small text
    // keep some extent. At scale 32768 the value 5 gives (163840 + 32768) / 65536 = 3. Zero and
    // negative values give 0.
    const auto scaledLong = [&](int64_t value) -> int64_t {
        if (value < 1) return 0;
        return std::max<int64_t>(saturatingAdd(saturatingMultiply(value, scale), unitScale / 2) / unitScale, 1);
    };
    const auto scaled = [&](int64_t value) -> int32_t {
        return static_cast<int32_t>(std::min<int64_t>(scaledLong(value), std::numeric_limits<int32_t>::max()));
    };

    const int64_t tableTop = pass.y;
    std::optional<SyntaxSpan> openCell;
    std::vector<Piece> pieces;
    std::vector<std::vector<EditorLayoutSegment>> cellLines;
    bool rowOpen = false;
    bool headerRow = false;
    uint64_t rowUpper = 0;
    std::vector<int64_t> rowRules;

    // Closes the open cell, if there is one, and stores its lines. The cell's column is the number
    // of cells already stored, so cells must be finished in order and `cellLines` must be emptied
    // between rows. With no open cell the call does nothing, which lets the walk call it at each
    // boundary.
    const auto finishCell = [&] {
        if (!openCell) return;
        const std::size_t cell = cellLines.size();
        // A row may hold more cells than there are measured columns; the extra ones are broken at
        // the minimum content width.
        const int32_t maximum = cell < count ? columnWidths[cell] : minContent;
        const EditorTextStyle style = headerRow ? EditorTextStyle::tableHeader : EditorTextStyle::body;
        const EditorLayoutMeasure measure{*this, style, pass.source, pass.runs, maximum};
        const auto split = [&](ByteRange word, int32_t limit) { return measure.splitWord(word, limit); };
        cellLines.push_back(EditorLineBreaking::breakLines(
            pieces, maximum, [&](std::optional<ByteRange> range) { return measure.opportunityWidth(range); },
            [&](ByteRange range) { return measure.wordWidth(range); }, &split));
        pieces.clear();
        openCell.reset();
    };
    const auto emitRow = [&] {
        // Starting at 1 gives a row with no cells or no text the height of one line.
        std::size_t lineCount = 1;
        for (const auto& lines : cellLines) lineCount = std::max(lineCount, lines.size());
        // The height is scaled as one sum, so rounding happens once per row. Two lines of 20 with
        // a vertical padding of 6 make 52 before scaling.
        const int64_t rowHeight = scaledLong(static_cast<int64_t>(lineCount) * lineHeight + 2 * vPad);
        const EditorTextStyle style = headerRow ? EditorTextStyle::tableHeader : EditorTextStyle::body;
        const auto emitLine = [&](std::size_t cell, std::size_t line) {
            const EditorLayoutSegment& segment = cellLines[cell][line];
            const int32_t columnWidth = cell < count ? columnWidths[cell] : minContent;
            // Unused width in the column, in unscaled units. Right alignment shifts by all of it
            // and centre alignment by half; a segment wider than its column is not shifted left.
            const int64_t slack = std::max<int64_t>(int64_t{columnWidth} - segment.width, 0);
            const auto alignment = cell < alignments.size() ? alignments[cell] : TableSyntax::Alignment::none;
            int64_t x = cell < count ? cellX[cell] : hPad;
            if (alignment == TableSyntax::Alignment::right) x += slack;
            if (alignment == TableSyntax::Alignment::center) x += slack / 2;
            const int64_t offset = vPad + static_cast<int64_t>(line) * lineHeight;
            pass.lines.push_back({segment.range, table.range, advancedY(pass.y, scaledLong(offset)),
                                  scaled(lineHeight), scaled(segment.width), depth, style, scaled(x)});
        };
        // Under `preserve` the lines of one cell stay together in the output. Other policies go
        // across the row line by line, so the row's lines come out from top to bottom.
        if (overflowPolicy == EditorLayoutOverflowPolicy::preserve) {
            for (std::size_t cell = 0; cell < cellLines.size(); ++cell) {
                for (std::size_t line = 0; line < cellLines[cell].size(); ++line) emitLine(cell, line);
            }
        } else {
            for (std::size_t line = 0; line < lineCount; ++line) {
                for (std::size_t cell = 0; cell < cellLines.size(); ++cell) {
                    if (line < cellLines[cell].size()) emitLine(cell, line);
                }
            }
        }
        pass.y = advancedY(pass.y, rowHeight);
        // Rules are stored relative to the table's top, here the bottom edge of the row just
        // emitted.
        rowRules.push_back(pass.y - tableTop);
        cellLines.clear();
    };

    for (std::size_t at = index; at < end; ++at) {
        const SyntaxSpan& span = pass.spans[at];
        const Category category = span.kind.category();
        if (!span.role && (category == Category::tableHeader || category == Category::tableRow)) {
            // The last cell must be closed before its row is emitted, and the row must be emitted
            // before `headerRow` changes, since both steps take their text style from it.
            finishCell();
            if (rowOpen) emitRow();
            rowOpen = true;
            headerRow = category == Category::tableHeader;
            rowUpper = span.range.upperBound;
        } else if (!span.role && category == Category::tableCell && span.range.upperBound <= rowUpper) {
            finishCell();
            openCell = span;
        } else if (!openCell || span.range.upperBound > openCell->range.upperBound) {
            continue;
        } else if (!span.role && category == Category::text) {
            const std::size_t first = pieces.size();
            EditorLineBreaking::appendTextPieces(span.range, pass.source, pieces);
            EditorLineBreaking::joinTouchingWords(pieces, first);
        } else if (category == Category::lineBreak) {
            pieces.push_back(Piece::opportunity(span.range));
        } else if (span.role) {
            const std::size_t first = pieces.size();
            // A token directly below the cell is never treated as typed; only one nested deeper
            // can be. In a cell of depth 2, that means depth 4 or more.
            const bool typed = int{span.depth} > int{openCell->depth} + 1 && pass.overlapsInputting(span.range);
            appendTokenPieces(pass, span, typed, pieces);
            EditorLineBreaking::joinTouchingWords(pieces, first);
        }
    }
    // No later span closes the final cell and row, so the same two steps are repeated here.
    finishCell();
    if (rowOpen) emitRow();
    if (rowRules.empty()) return;

    // The last entry is the table's own bottom edge, not a line between two rows. Three rows leave
    // two rules.
    rowRules.pop_back();
    std::vector<int32_t> columnRules;
    // Stepping back by the padding puts the rule on the column boundary: a content start of 124
    // with a padding of 8 gives 116 before scaling.
    for (std::size_t column = 1; column < count; ++column) columnRules.push_back(scaled(cellX[column] - hPad));
    const int32_t frameWidth = static_cast<int32_t>(std::clamp<int64_t>(
        saturatingAdd(saturatingMultiply(totalWidth, scale), unitScale / 2) / unitScale, 1,
        std::numeric_limits<int32_t>::max()));
    pass.tables.push_back({table.range, tableTop, pass.y - tableTop, frameWidth, available, depth,
                           std::move(columnRules), std::move(rowRules), static_cast<int32_t>(scale)});
}

} // namespace velto
