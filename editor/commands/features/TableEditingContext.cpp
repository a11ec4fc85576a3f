/*
 * Finds the table under the caret, turns its spans into row and column numbers, and judges from
 * those which commands apply. caretTable picks the table span, navigationContext sorts the spans
 * inside it into rows, cells and delimiter cells, and context passes on the plain part that
 * isAvailable reads. completedTable handles a table cut off by the end of the parsed window by
 * resuming the parser from the boundary's ending state, chunk by chunk. The scans rely on spans
 * being ordered by start, and offsets are used only while the boundary's generation equals the
 * source's.
 */
#include <algorithm>
#include <limits>

#include "editor/clipboard/EditorClipboardLimits.hpp"
#include "editor/commands/features/TableEditing.hpp"
#include "editor/commands/features/TableEditingSupport.hpp"
#include "markdown/features/TableSyntax.hpp"
#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/syntax/MarkdownKindCategory.hpp"
#include "markdown/syntax/ParseContext.hpp"

namespace velto {

namespace {

using Category = MarkdownKindCategory;

// A span with a role is a markup token, so it is never taken for the block itself, whatever its
// kind.
bool isBlock(const SyntaxSpan& span, Category category) { return !span.role && span.kind.category() == category; }

// True when parsing stopped with a table still open, so the lines that follow may belong to it.
bool isTableLeaf(const ParserState& state) {
    return state.openLeaf && state.openLeaf->category == Category::table;
}

// A cell without a declared alignment becomes nullopt, so it stays distinct from an explicit left.
std::optional<TableColumnAlignment> alignmentOf(std::span<const uint8_t> cell) {
    switch (TableSyntax::alignment(cell)) {
    case TableSyntax::Alignment::left: return TableColumnAlignment::left;
    case TableSyntax::Alignment::center: return TableColumnAlignment::center;
    case TableSyntax::Alignment::right: return TableColumnAlignment::right;
    case TableSyntax::Alignment::none: return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

namespace TableEditingSupport {

std::optional<CaretTable> caretTable(EditorSelection selection, const MarkdownSource& source,
                                     std::span<const SyntaxSpan> spans, const TableParseBoundary& boundary) {
    // Spans from another generation hold offsets into different text.
    if (boundary.generation != source.generation()) return std::nullopt;
    const uint64_t count = source.byteCount();
    // Only the focus end of the selection counts, and a focus past the end is treated as the end
    // of the source.
    const uint64_t caret = std::min(selection.focus, count);
    for (std::size_t index = spans.size(); index-- > 0;) {
        const SyntaxSpan& span = spans[index];
        if (!isBlock(span, Category::table)) continue;
        const ByteRange range = span.range;
        // The range is half-open except at the end of the source. A table at 10 to 40 in a
        // 100-byte source holds caret 39 but not 40; if the source ends at 40, caret 40 still
        // belongs to it.
        if ((range.lowerBound <= caret && caret < range.upperBound) || (caret == range.upperBound && caret == count)) {
            return CaretTable{caret, range, index};
        }
    }
    return std::nullopt;
}

std::optional<TableColumnAlignment> alignment(std::span<const uint8_t> delimiterCell) {
    return alignmentOf(delimiterCell);
}

} // namespace TableEditingSupport

std::optional<TableEditing::NavigationContext> TableEditing::navigationContext(EditorSelection selection,
                                                                               const MarkdownSource& source,
                                                                               std::span<const SyntaxSpan> spans,
                                                                               const TableParseBoundary& boundary) {
    const auto found = TableEditingSupport::caretTable(selection, source, spans, boundary);
    if (!found) return std::nullopt;
    const uint64_t count = source.byteCount();
    const uint64_t caret = found->caret;
    const ByteRange table = found->table;

    std::vector<ByteRange> rows;
    std::vector<ByteRange> cells;
    std::vector<ByteRange> delimiters;
    // Starts at the table's own span, so earlier spans are never visited, and the break is valid
    // because later spans start no earlier.
    for (std::size_t index = found->index; index < spans.size(); ++index) {
        const SyntaxSpan& span = spans[index];
        if (span.range.lowerBound < table.lowerBound) continue;
        if (span.range.lowerBound >= table.upperBound) break;
        if (!table.contains(span.range)) continue;
        if (isBlock(span, Category::tableHeader)) {
            // The header must come first and only once, so that rows[0] is the header and row
            // index 0 can mean it everywhere else.
            if (!rows.empty()) return std::nullopt;
            rows.push_back(span.range);
        } else if (isBlock(span, Category::tableRow)) {
            if (rows.empty()) return std::nullopt;
            rows.push_back(span.range);
        } else if (isBlock(span, Category::tableCell)) {
            cells.push_back(span.range);
        } else if (span.role == MarkdownTokenRole::tableDelimiter) {
            delimiters.push_back(span.range);
        }
    }
    if (rows.empty()) return std::nullopt;

    std::optional<std::size_t> caretRow;
    for (std::size_t row = 0; row < rows.size() && !caretRow; ++row) {
        // Both ends count, so a caret just after a row's last byte is still in that row. Where two
        // rows touch, the earlier one wins.
        if (rows[row].lowerBound <= caret && caret <= rows[row].upperBound) caretRow = row;
    }
    if (!caretRow) return std::nullopt;

    std::size_t next = 0;
    std::size_t headerCells = 0;
    std::vector<ByteRange> caretCells;
    // One cursor hands out the cells to the rows in order: with two rows of two cells, next goes
    // from 0 to 2 to 4.
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const std::size_t first = next;
        while (next < cells.size() && rows[row].contains(cells[next])) ++next;
        if (row == 0) headerCells = next - first;
        if (row == *caretRow) caretCells.assign(cells.begin() + first, cells.begin() + next);
    }
    // A cell left over lies in no row or out of order, and then the column numbers could not be
    // relied on.
    if (headerCells == 0 || caretCells.empty() || next != cells.size()) return std::nullopt;

    // Takes the first cell ending at or after the caret. With cells at 2 to 5 and 6 to 9, caret 5
    // gives column 0 and caret 6 gives column 1; a caret behind the last cell gives the last one.
    auto column = std::find_if(caretCells.begin(), caretCells.end(),
                               [&](ByteRange cell) { return cell.upperBound >= caret; });
    std::size_t columnIndex = column == caretCells.end() ? caretCells.size() - 1 : column - caretCells.begin();
    // A row may have more cells than the header. With two header cells, a caret in the fourth cell
    // counts as column 1.
    columnIndex = std::min(columnIndex, headerCells - 1);

    // The table ends exactly where parsing stopped, text follows and the table is still open.
    // Counting one more row keeps moveRowDown available on the last parsed row: with 5 rows, row 4
    // passes 5 < 6.
    const bool cut = table.upperBound == boundary.scannedRange.upperBound && table.upperBound < count &&
                     isTableLeaf(boundary.endingState);

    NavigationContext result;
    result.context.tableRange = table;
    result.context.rowIndex = static_cast<int>(*caretRow);
    result.context.columnIndex = static_cast<int>(columnIndex);
    result.context.rowCount = static_cast<int>(rows.size()) + (cut ? 1 : 0);
    result.context.columnCount = static_cast<int>(headerCells);
    // There may be fewer delimiter cells than columns; the alignment then stays empty.
    if (columnIndex < delimiters.size()) {
        result.activeDelimiterBytes = source.readBytes(delimiters[columnIndex]);
        result.context.alignment = alignmentOf(*result.activeDelimiterBytes);
    }
    result.context.isStructurallyEditable = table.count() <= static_cast<uint64_t>(maximumGeneratedBytes);
    result.delimiterCells = std::move(delimiters);
    return result;
}

std::optional<TableEditContext> TableEditing::context(EditorSelection selection, const MarkdownSource& source,
                                                      std::span<const SyntaxSpan> spans,
                                                      const TableParseBoundary& boundary) {
    auto navigation = navigationContext(selection, source, spans, boundary);
    if (!navigation) return std::nullopt;
    return navigation->context;
}

bool TableEditing::isAvailable(TableEditCommand command, const TableEditContext& context) {
    const bool structural = group(command) == TableEditCommandGroup::row ||
                            group(command) == TableEditCommandGroup::column ||
                            command == TableEditCommand::pasteTabular;
    if (structural && !context.isStructurallyEditable) return false;
    // The row limit applies to body rows, so the header is not counted.
    const bool roomForRows = context.bodyRowCount() < TableSyntax::maximumRows;
    const bool roomForColumns = context.columnCount < TableSyntax::maximumColumns;
    switch (command) {
    case TableEditCommand::addRowAbove: return context.rowIndex != 0 && roomForRows;
    case TableEditCommand::addRowBelow: return roomForRows;
    case TableEditCommand::deleteRow: return context.rowIndex != 0;
    // Row 1 is the first body row, and moving it up would put it in the header's place.
    case TableEditCommand::moveRowUp: return context.rowIndex > 1;
    case TableEditCommand::moveRowDown: return context.rowIndex != 0 && context.rowIndex + 1 < context.rowCount;
    case TableEditCommand::addColumnBefore:
    case TableEditCommand::addColumnAfter: return roomForColumns;
    case TableEditCommand::deleteColumn: return context.columnCount > 1;
    case TableEditCommand::moveColumnLeft: return context.columnIndex > 0;
    case TableEditCommand::moveColumnRight: return context.columnIndex + 1 < context.columnCount;
    case TableEditCommand::alignLeft:
    case TableEditCommand::alignCenter:
    case TableEditCommand::alignRight: return true;
    case TableEditCommand::copyTabular:
        // Copying doesn't rewrite the table, so the clipboard's input limit applies instead of the
        // structural one.
        return context.tableRange.count() <=
               static_cast<uint64_t>(EditorClipboardLimits::standard().maximumInputBytes);
    case TableEditCommand::pasteTabular: return true;
    }
    return false;
}

std::vector<SyntaxSpan> TableEditing::tableSpans(ByteRange range, std::span<const SyntaxSpan> spans) {
    std::vector<SyntaxSpan> found;
    for (const SyntaxSpan& span : spans) {
        if (!range.contains(span.range)) continue;
        const bool block = isBlock(span, Category::tableHeader) || isBlock(span, Category::tableRow) ||
                           isBlock(span, Category::tableCell);
        const bool token = span.role == MarkdownTokenRole::tablePipe || span.role == MarkdownTokenRole::tableDelimiter;
        if (block || token) found.push_back(span);
    }
    return found;
}

std::optional<TableEditing::CompletedTable> TableEditing::completedTable(ByteRange range, const MarkdownSource& source,
                                                                        std::span<const SyntaxSpan> spans,
                                                                        const TableParseBoundary& boundary,
                                                                        int64_t limit) {
    const uint64_t count = source.byteCount();
    if (boundary.generation != source.generation() || range.isEmpty() || range.upperBound > count) {
        return std::nullopt;
    }
    // The sign is tested first, because a negative limit cast to unsigned would become huge and
    // admit any table.
    if (limit < 0 || range.count() > static_cast<uint64_t>(limit)) return std::nullopt;

    // Only the spans from the table's start on can lie inside it.
    const auto first = std::partition_point(spans.begin(), spans.end(), [&](const SyntaxSpan& span) {
        // A binary search, correct only while the spans are sorted by their start.
        return span.range.lowerBound < range.lowerBound;
    });
    CompletedTable result{range, tableSpans(range, spans.subspan(first - spans.begin()))};

    const uint64_t scannedEnd = boundary.scannedRange.upperBound;
    // The table is already whole if parsing went beyond it, if it ends the source, or if no table
    // was left open.
    if (scannedEnd > range.upperBound || range.upperBound == count || !isTableLeaf(boundary.endingState)) {
        return result;
    }
    // Scanning stopped before the end of the range, so the ending state doesn't describe the point
    // from which to resume.
    if (scannedEnd != range.upperBound) return std::nullopt;

    // Built on the first call that has to read on, then reused.
    static const ContainerEngine engine(FeatureRegistry::registeredFeatures());
    ParserState state = boundary.endingState;
    uint64_t cursor = range.upperBound;
    uint64_t end = range.upperBound;
    while (true) {
        if (cursor >= count) break;
        const uint64_t chunk = ContainerEngine::windowChunkBytes;
        // Compares the remaining bytes rather than adding first, so cursor + chunk is computed
        // only when it stays below count.
        const uint64_t windowEnd = count - cursor <= chunk ? count : cursor + chunk;
        const ParsedWindow window = engine.parse(source, {cursor, windowEnd}, ParseContext{cursor, state});
        // Without progress the loop would never end, and a changed generation would mix spans of
        // two texts.
        if (window.generation != boundary.generation || window.scannedRange.upperBound <= cursor) {
            return std::nullopt;
        }
        const auto continuation = std::find_if(window.spans.begin(), window.spans.end(), [&](const SyntaxSpan& span) {
            // A table carried over from the previous window shows up as a table span starting
            // exactly at the cursor.
            return isBlock(span, Category::table) && span.range.lowerBound == cursor;
        });
        if (continuation != window.spans.end()) {
            end = std::max(end, continuation->range.upperBound);
            // Measured from the start of the whole table, so many small pieces can't add up past
            // the limit.
            if (end - range.lowerBound > static_cast<uint64_t>(limit)) return std::nullopt;
            std::vector<SyntaxSpan> more = tableSpans({cursor, continuation->range.upperBound}, window.spans);
            result.spans.insert(result.spans.end(), more.begin(), more.end());
        }
        state = window.endingState;
        // Tested before the missing continuation, which is normal here: the table may have ended
        // right at the cursor. If the table is still open but has no span, the result can't be
        // completed.
        if (!isTableLeaf(state)) break;
        if (continuation == window.spans.end()) return std::nullopt;
        cursor = window.scannedRange.upperBound;
    }
    // A table at 100 to 400 with a continuation from 400 to 650 becomes 100 to 650; trailing text
    // that closed the table is not included.
    result.range = {range.lowerBound, end};
    return result;
}

} // namespace velto
