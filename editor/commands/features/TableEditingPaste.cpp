/*
 * Turns tab-separated clipboard text into a table edit, and finds the byte range of the table to
 * copy. A paste is parsed into rows of cells, checked against the table limits, and written over a
 * snapshot of the table at the caret, starting at the active cell. The snapshot grows first, in
 * columns and then in rows, so that the writing loop finds a target for each pasted cell. The
 * snapshot then renders itself into an edit plan; until then just the local copy has changed, so a
 * late refusal leaves nothing to undo.
 */
#include <algorithm>
#include <array>

#include "editor/clipboard/EditorClipboardLimits.hpp"
#include "editor/commands/features/TableEditing.hpp"
#include "editor/commands/features/TableEditingSupport.hpp"
#include "markdown/features/TableSyntax.hpp"

namespace velto {

namespace {

using Bytes = std::vector<uint8_t>;
using PastedRows = std::vector<std::vector<Bytes>>;

constexpr uint8_t tab = 0x09;
constexpr uint8_t quote = 0x22;

// Bytes written with a backslash before them, so that pasted text stays text
// and a pasted pipe cannot split a cell.
constexpr std::array<uint8_t, 11> escapedBytes{0x5C, 0x2A, 0x5F, 0x60, 0x7E, 0x5B, 0x5D, 0x3C, 0x3E, 0x23, 0x7C};

// Tab-separated rows with double-quote quoting; none for a quoted field left open.
std::optional<PastedRows> tabularRows(std::string_view text) {
    PastedRows rows;
    std::vector<Bytes> row;
    Bytes cell;
    bool quoted = false;
    const std::size_t size = text.size();
    for (std::size_t index = 0; index < size; ++index) {
        const auto byte = static_cast<uint8_t>(text[index]);
        // A CR LF pair counts as one break: its second byte is skipped where the break is handled,
        // or "a\r\nb" would give an empty row in the middle.
        const bool crlf = byte == '\r' && index + 1 < size && text[index + 1] == '\n';
        if (quoted) {
            if (byte == quote) {
                // Inside quotes a doubled quote stands for one quote, so "a""b" yields a"b; a
                // single one closes the field.
                if (index + 1 < size && static_cast<uint8_t>(text[index + 1]) == quote) {
                    cell.push_back(quote);
                    ++index;
                } else {
                    quoted = false;
                }
            } else if (byte == '\n' || byte == '\r') {
                // A table row takes one line, so a line break inside a quoted field becomes a
                // space.
                cell.push_back(' ');
                if (crlf) ++index;
            } else {
                cell.push_back(byte);
            }
            continue;
        }
        if (byte == tab) {
            row.push_back(std::move(cell));
            cell.clear();
        } else if (byte == '\n' || byte == '\r') {
            row.push_back(std::move(cell));
            cell.clear();
            rows.push_back(std::move(row));
            row.clear();
            if (crlf) ++index;
        } else if (byte == quote && cell.empty()) {
            // A quote opens a field only while the cell is empty, so 5" keeps its quote as text.
            // An opening quote that is the last byte can have no partner and refuses the input.
            if (index + 1 == size) return std::nullopt;
            quoted = true;
        } else {
            cell.push_back(byte);
        }
    }
    if (quoted) return std::nullopt;
    // The last row needs no line break after it, and a final break adds no empty row: "a\tb\n"
    // gives one row, while "a\t" gives one row whose second cell is empty.
    if (!cell.empty() || !row.empty()) {
        row.push_back(std::move(cell));
        rows.push_back(std::move(row));
    }
    return rows;
}

Bytes escaped(const Bytes& cell) {
    Bytes result;
    result.reserve(cell.size() + cell.size() / 4);
    for (uint8_t byte : cell) {
        if (std::find(escapedBytes.begin(), escapedBytes.end(), byte) != escapedBytes.end()) {
            result.push_back(TableSyntax::backslash);
        }
        result.push_back(byte);
    }
    return result;
}

} // namespace

std::optional<ByteRange> TableEditing::tabularCopyRange(EditorSelection selection, const MarkdownSource& source,
                                                        std::span<const SyntaxSpan> spans,
                                                        const TableParseBoundary& boundary) {
    // Spans parsed from another generation of the source could point at the wrong bytes.
    if (boundary.generation != source.generation()) return std::nullopt;
    auto navigation = navigationContext(selection, source, spans, boundary);
    if (!navigation) return std::nullopt;
    // The limit is the one that tabularPastePlan puts on incoming text.
    auto completed = completedTable(navigation->context.tableRange, source, spans, boundary,
                                    EditorClipboardLimits::standard().maximumInputBytes);
    if (!completed) return std::nullopt;
    return completed->range;
}

TablePasteDecision TableEditing::tabularPastePlan(std::string_view text, EditorSelection selection,
                                                  const MarkdownSource& source, std::span<const SyntaxSpan> spans,
                                                  const TableParseBoundary& boundary) {
    // The size test comes first, so oversized text is refused even without a tab, and the parser
    // below gets bounded input.
    if (text.size() > static_cast<uint64_t>(EditorClipboardLimits::standard().maximumInputBytes)) {
        return TablePasteDecision::refused();
    }
    if (text.find('\t') == std::string_view::npos) return TablePasteDecision::notTabular();
    if (boundary.generation != source.generation()) return TablePasteDecision::refused();
    const std::optional<PastedRows> rows = tabularRows(text);
    // One row more than the body limit is allowed because the header can be the first row written.
    if (!rows || rows->empty() || rows->size() > static_cast<std::size_t>(TableSyntax::maximumRows) + 1) {
        return TablePasteDecision::refused();
    }
    std::size_t width = 0;
    for (const auto& row : *rows) width = std::max(width, row.size());
    if (width > static_cast<std::size_t>(TableSyntax::maximumColumns)) return TablePasteDecision::refused();

    std::optional<Snapshot> table = snapshot(selection, source, spans, boundary);
    if (!table) return TablePasteDecision::refused();
    const auto firstColumn = static_cast<std::size_t>(table->activeColumn);
    const auto firstRow = static_cast<std::size_t>(table->activeLogicalRow);
    // Row 0 is the header, so lastRow may equal maximumRows. Three rows pasted from row 2 end at
    // row 4.
    const std::size_t lastRow = firstRow + rows->size() - 1;
    if (firstColumn + width > static_cast<std::size_t>(TableSyntax::maximumColumns) ||
        lastRow > static_cast<std::size_t>(TableSyntax::maximumRows)) {
        return TablePasteDecision::refused();
    }

    // Widening covers the header and delimiter lines too, which keeps their cell counts equal.
    // With 3 columns, a paste 2 wide at column 2 gives 4.
    if (firstColumn + width > static_cast<std::size_t>(table->declaredColumns)) {
        table->padLines(table->declaredColumns);
        table->declaredColumns = static_cast<int>(firstColumn + width);
        table->padLines(table->declaredColumns);
    }
    while (table->lines.size() < lastRow + 2) {
        // With two lines the last one is the delimiter, so the header serves as the model and
        // blankLine adapts its prefix.
        const Line& model = table->lines.size() == 2 ? table->lines[0] : table->lines.back();
        table->insertLine(table->lines.size(), table->blankLine(model));
    }
    // Body rows may be shorter than the header; padding them keeps the cell index in the loop
    // below within range.
    table->padLines(table->declaredColumns);

    for (std::size_t index = 0; index < rows->size(); ++index) {
        const std::size_t row = firstRow + index;
        Line& line = table->lines[row == 0 ? 0 : row + 1];
        for (std::size_t column = 0; column < (*rows)[index].size(); ++column) {
            const Bytes& pasted = (*rows)[index][column];
            if (pasted.size() > maximumPastedCellBytes) return TablePasteDecision::refused();
            Bytes& target = line.cells[firstColumn + column].bytes;
            // Replaces the text and keeps the blanks around it: "a|b" put into " old " gives "
            // a\|b ", and an empty pasted cell clears the old text.
            const ContentBounds bounds = contentBounds(target);
            const std::size_t start = std::min(bounds.start, target.size());
            const std::size_t end = std::min(bounds.end, target.size());
            Bytes written(target.begin(), target.begin() + static_cast<std::ptrdiff_t>(start));
            const Bytes text = escaped(pasted);
            written.insert(written.end(), text.begin(), text.end());
            written.insert(written.end(), target.begin() + static_cast<std::ptrdiff_t>(end), target.end());
            target = std::move(written);
        }
    }

    // A parsed row has at least one cell, so this names the last cell written, even when the last
    // row is shorter than the widest.
    const int caretColumn = static_cast<int>(firstColumn + rows->back().size()) - 1;
    std::optional<EditPlan> plan = table->plan(static_cast<int>(lastRow), caretColumn, 1, true);
    // No plan comes back when the rendered table is too large or equals the original bytes; both
    // count as refused.
    if (!plan) return TablePasteDecision::refused();
    return TablePasteDecision::planned(std::move(*plan));
}

} // namespace velto
