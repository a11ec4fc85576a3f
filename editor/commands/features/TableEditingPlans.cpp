/*
 * Turns a table command into an edit plan. Alignment commands take a short path that rewrites one
 * delimiter cell; the others take a snapshot of the table at the caret, check that the command is
 * available there, and go to a Snapshot method. Those methods change a copy of the snapshot and
 * let its plan() render the result and place the caret, or return nothing where the command does
 * not apply. Rows are counted without the delimiter line, so row and line numbers differ, and
 * column commands pad short lines first so that the column index fits each line.
 */
#include <algorithm>

#include "editor/commands/features/TableEditing.hpp"
#include "editor/commands/features/TableEditingSupport.hpp"
#include "markdown/features/TableSyntax.hpp"

namespace velto {

namespace {

using Bytes = std::vector<uint8_t>;

std::size_t lineOfRow(int row) { return row == 0 ? 0 : static_cast<std::size_t>(row) + 1; }

// Choosing an alignment again removes it; the hyphens stay as they are.
std::optional<EditPlan> alignmentPlan(TableColumnAlignment wanted, EditorSelection selection,
                                      const MarkdownSource& source, std::span<const SyntaxSpan> spans,
                                      const TableParseBoundary& boundary) {
    auto navigation = TableEditing::navigationContext(selection, source, spans, boundary);
    if (!navigation) return std::nullopt;
    const std::size_t column = static_cast<std::size_t>(navigation->context.columnIndex);
    if (column >= navigation->delimiterCells.size() || !navigation->activeDelimiterBytes) return std::nullopt;
    Bytes text;
    // Keeping just the hyphens drops the old colons, so ":----:" becomes "----" before new ones
    // are added.
    std::copy_if(navigation->activeDelimiterBytes->begin(), navigation->activeDelimiterBytes->end(),
                 std::back_inserter(text), [](uint8_t byte) { return byte == TableSyntax::hyphen; });
    if (text.empty()) return std::nullopt;
    // From "---", left gives ":---", right gives "---:", and a value that is neither gets both
    // colons.
    if (navigation->context.alignment != wanted) {
        if (wanted != TableColumnAlignment::right) text.insert(text.begin(), TableSyntax::colon);
        if (wanted != TableColumnAlignment::left) text.push_back(TableSyntax::colon);
    }
    const ByteRange replaced = navigation->delimiterCells[column];
    uint64_t caret = selection.focus;
    // A caret behind the cell moves with the change in length: when 3 bytes become 4, offset 50
    // becomes 51.
    if (caret >= replaced.upperBound) caret = caret + text.size() - replaced.count();
    std::vector<ByteEdit> edits;
    edits.push_back({replaced, std::move(text)});
    return EditPlan{std::move(edits), EditorSelection::caret(caret), UndoCoalescingClass::structural,
                    EditorEditPresentationIntent::none};
}

} // namespace

std::optional<EditPlan> TableEditing::Snapshot::addRow(bool above) const {
    Snapshot copy = *this;
    std::size_t index = 0;
    // The new row has exactly declaredColumns cells, which bounds the caret column.
    const int column = std::min(activeColumn, declaredColumns - 1);
    if (activeLogicalRow == 0) {
        // The header must stay the first line, so nothing can go above it.
        if (above) return std::nullopt;
        index = 2;
        copy.insertLine(index, blankLine(lines.size() > 2 ? lines[2] : lines[0]));
    } else {
        const std::size_t current = lineOfRow(activeLogicalRow);
        index = above ? current : current + 1;
        copy.insertLine(index, blankLine(lines[current]));
    }
    // The new line is at index 2 or later, where line n holds row n - 1.
    return copy.plan(static_cast<int>(index) - 1, column, 0, true);
}

std::optional<EditPlan> TableEditing::Snapshot::deleteRow() const {
    if (activeLogicalRow == 0) return std::nullopt;
    Snapshot copy = *this;
    const std::size_t current = lineOfRow(activeLogicalRow);
    if (current >= copy.lines.size()) return std::nullopt;
    // The table must end as it did. If the last line goes, its terminator passes to the line
    // before it, so a table without a final line break does not gain one.
    const bool last = current + 1 == copy.lines.size();
    Bytes ending = copy.lines[current].terminator;
    copy.lines.erase(copy.lines.begin() + static_cast<std::ptrdiff_t>(current));
    if (last) copy.lines.back().terminator = std::move(ending);
    // The caret goes to the row that moved up, or to the one above if the last row went. With 3
    // body rows, deleting row 3 leaves 4 lines and gives min(3, 2) = 2; deleting the sole body row
    // gives 0, the header.
    const int row = std::max(0, std::min(activeLogicalRow, static_cast<int>(copy.lines.size()) - 2));
    return copy.plan(row, activeColumn, 0, true);
}

std::optional<EditPlan> TableEditing::Snapshot::moveRow(int by) const {
    if (activeLogicalRow == 0) return std::nullopt;
    const int target = activeLogicalRow + by;
    // Row 0 is the header, which cannot trade places with a body row.
    if (target < 1 || lineOfRow(target) >= lines.size()) return std::nullopt;
    Snapshot copy = *this;
    Line& from = copy.lines[lineOfRow(activeLogicalRow)];
    Line& to = copy.lines[lineOfRow(target)];
    std::swap(from, to);
    // Swapping the terminators back ties them to their position, so a table that ends without a
    // line break still does.
    std::swap(from.terminator, to.terminator);
    return copy.plan(target, activeColumn, activeCaretDelta, false);
}

std::optional<EditPlan> TableEditing::Snapshot::addColumn(bool before) const {
    Snapshot copy = *this;
    copy.padLines(declaredColumns);
    const std::size_t index = static_cast<std::size_t>(before ? activeColumn : activeColumn + 1);
    for (Line& line : copy.lines) {
        const std::size_t model = std::min(static_cast<std::size_t>(activeColumn), line.cells.size() - 1);
        const Bytes& bytes = line.cells[model].bytes;
        const ContentBounds bounds = contentBounds(bytes);
        // The new cell copies the blanks of the active cell but not its text. In the delimiter
        // line " :---: " gives " --- ", so the alignment is not copied.
        Bytes cell(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bounds.start));
        if (line.kind == LineKind::delimiter) cell.insert(cell.end(), {'-', '-', '-'});
        cell.insert(cell.end(), bytes.begin() + static_cast<std::ptrdiff_t>(bounds.end), bytes.end());
        // Inserting can move the cells in memory, so the reference in bytes must not be used after
        // this.
        line.cells.insert(line.cells.begin() + static_cast<std::ptrdiff_t>(std::min(index, line.cells.size())),
                          Cell{std::move(cell), std::nullopt, std::nullopt});
    }
    ++copy.declaredColumns;
    return copy.plan(activeLogicalRow, static_cast<int>(index), 0, true);
}

std::optional<EditPlan> TableEditing::Snapshot::deleteColumn() const {
    // A table keeps at least one column.
    if (declaredColumns < 2) return std::nullopt;
    Snapshot copy = *this;
    copy.padLines(declaredColumns);
    // The delimiter line loses its cell too, so its count still matches the header.
    for (Line& line : copy.lines) line.cells.erase(line.cells.begin() + activeColumn);
    --copy.declaredColumns;
    // The caret goes to the column that slid into place, or to the new last one: with 3 columns,
    // deleting column 2 gives min(2, 1) = 1.
    return copy.plan(activeLogicalRow, std::min(activeColumn, copy.declaredColumns - 1), 0, true);
}

std::optional<EditPlan> TableEditing::Snapshot::moveColumn(int by) const {
    const int target = activeColumn + by;
    if (target < 0 || target >= declaredColumns) return std::nullopt;
    Snapshot copy = *this;
    copy.padLines(declaredColumns);
    // The delimiter cells are swapped as well, so the alignment moves with its column.
    for (Line& line : copy.lines) std::swap(line.cells[activeColumn], line.cells[target]);
    return copy.plan(activeLogicalRow, target, activeCaretDelta, false);
}

std::optional<EditPlan> TableEditing::plan(TableEditCommand command, EditorSelection selection,
                                           const MarkdownSource& source, std::span<const SyntaxSpan> spans,
                                           const TableParseBoundary& boundary) {
    if (boundary.generation != source.generation()) return std::nullopt;
    if (auto wanted = alignment(command)) return alignmentPlan(*wanted, selection, source, spans, boundary);
    if (group(command) == TableEditCommandGroup::clipboard) return std::nullopt;

    const std::optional<Snapshot> table = snapshot(selection, source, spans, boundary);
    if (!table) return std::nullopt;
    TableEditContext context;
    context.tableRange = table->tableRange;
    context.rowIndex = table->activeLogicalRow;
    context.columnIndex = table->activeColumn;
    // Counts the header and body rows but not the delimiter: 5 lines make 4 rows.
    context.rowCount = static_cast<int>(table->lines.size()) - 1;
    context.columnCount = table->declaredColumns;
    const std::vector<Cell>& delimiterCells = table->lines[1].cells;
    if (static_cast<std::size_t>(table->activeColumn) < delimiterCells.size()) {
        const Bytes& cell = delimiterCells[table->activeColumn].bytes;
        const ContentBounds bounds = contentBounds(cell);
        const Bytes trimmed(cell.begin() + static_cast<std::ptrdiff_t>(std::min(bounds.start, cell.size())),
                            cell.begin() + static_cast<std::ptrdiff_t>(std::min(bounds.end, cell.size())));
        context.alignment = TableEditingSupport::alignment(trimmed);
    }
    // snapshot() has already turned down a table that it cannot split into matching lines and
    // cells.
    context.isStructurallyEditable = true;
    if (!isAvailable(command, context)) return std::nullopt;

    switch (command) {
    case TableEditCommand::addRowAbove: return table->addRow(true);
    case TableEditCommand::addRowBelow: return table->addRow(false);
    case TableEditCommand::deleteRow: return table->deleteRow();
    case TableEditCommand::moveRowUp: return table->moveRow(-1);
    case TableEditCommand::moveRowDown: return table->moveRow(1);
    case TableEditCommand::addColumnBefore: return table->addColumn(true);
    case TableEditCommand::addColumnAfter: return table->addColumn(false);
    case TableEditCommand::deleteColumn: return table->deleteColumn();
    case TableEditCommand::moveColumnLeft: return table->moveColumn(-1);
    case TableEditCommand::moveColumnRight: return table->moveColumn(1);
    default: return std::nullopt;
    }
}

} // namespace velto
