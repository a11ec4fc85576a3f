#include <algorithm>

#include "editor/commands/features/TableEditing.hpp"
#include "editor/commands/features/TableEditingSupport.hpp"
#include "markdown/features/TableSyntax.hpp"
#include "markdown/source/ByteWindow.hpp"
#include "markdown/syntax/MarkdownKindCategory.hpp"

namespace velto {

namespace {

using Category = MarkdownKindCategory;
using Bytes = std::vector<uint8_t>;

// Line breaks need no test here, since they are split off before cells are cut.
constexpr bool isBlank(uint8_t byte) { return byte == ' ' || byte == '\t'; }

// One physical line of the table's bytes, in source offsets.
struct PhysicalLine {
    uint64_t start = 0;
    // End of the text and start of the line terminator; equal to end when the line has none.
    uint64_t contentEnd = 0;
    uint64_t end = 0;
};

// Splits at LF, CR or CR LF and adds base to the positions. "a\r\nb" at base 10 gives {10, 11, 13}
// and {13, 14, 14}.
std::vector<PhysicalLine> physicalLines(const Bytes& bytes, uint64_t base) {
    std::vector<PhysicalLine> lines;
    std::size_t start = 0;
    std::size_t index = 0;
    while (index < bytes.size()) {
        const uint8_t byte = bytes[index];
        if (byte != '\n' && byte != '\r') {
            ++index;
            continue;
        }
        const std::size_t contentEnd = index;
        // CR LF is taken as one terminator, or its LF would count as an empty line and upset the
        // line count that snapshot() checks.
        index += byte == '\r' && index + 1 < bytes.size() && bytes[index + 1] == '\n' ? 2 : 1;
        lines.push_back({base + start, base + contentEnd, base + index});
        start = index;
    }
    // Bytes after the last terminator form a line of their own; bytes that end in a terminator add
    // no empty line.
    if (start < bytes.size()) lines.push_back({base + start, base + bytes.size(), base + bytes.size()});
    return lines;
}

// The range is in source offsets and must lie within the bytes, the first of which is at base.
Bytes slice(const Bytes& bytes, uint64_t base, ByteRange range) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(range.lowerBound - base),
                 bytes.begin() + static_cast<std::ptrdiff_t>(range.upperBound - base));
}

// The blanks of `cell` around a new text: the bytes before its text bounds,
// `text`, then the bytes after them.
Bytes reshaped(std::span<const uint8_t> cell, std::span<const uint8_t> text) {
    // With "---" as the text, " :-: " becomes " --- "; an empty text leaves just the two blanks.
    const TableEditing::ContentBounds bounds = TableEditing::contentBounds(cell);
    Bytes result(cell.begin(), cell.begin() + static_cast<std::ptrdiff_t>(bounds.start));
    result.insert(result.end(), text.begin(), text.end());
    result.insert(result.end(), cell.begin() + static_cast<std::ptrdiff_t>(bounds.end), cell.end());
    return result;
}

// There is no colon, so a column added by padding starts without an alignment.
constexpr std::string_view dashes = "---";
const Bytes delimiterText(dashes.begin(), dashes.end());

} // namespace

// Finds where the text of a cell starts and ends, leaving out the blanks around it: " ab " gives
// {1, 3}.
TableEditing::ContentBounds TableEditing::contentBounds(std::span<const uint8_t> cell) {
    if (cell.empty()) return {0, 0};
    const auto first = std::find_if(cell.begin(), cell.end(), [](uint8_t byte) { return !isBlank(byte); });
    // In a cell of blanks the empty text sits after the first one, so "x" written into two spaces
    // comes out as " x ", with a blank on both sides.
    if (first == cell.end()) return {1, 1};
    const auto last = std::find_if(cell.rbegin(), cell.rend(), [](uint8_t byte) { return !isBlank(byte); });
    // The distance from the last non-blank to rend() counts the bytes up to and including it,
    // which is the exclusive end.
    return {static_cast<std::size_t>(first - cell.begin()), static_cast<std::size_t>(cell.rend() - last)};
}

std::optional<TableEditing::Snapshot> TableEditing::snapshot(EditorSelection selection, const MarkdownSource& source,
                                                             std::span<const SyntaxSpan> spans,
                                                             const TableParseBoundary& boundary) {
    const auto found = TableEditingSupport::caretTable(selection, source, spans, boundary);
    if (!found) return std::nullopt;
    const uint64_t caret = found->caret;
    // The limit is the same one that plan() puts on its output.
    auto completed = completedTable(found->table, source, spans, boundary, maximumGeneratedBytes);
    if (!completed) return std::nullopt;

    Snapshot snapshot;
    snapshot.tableRange = completed->range;
    snapshot.originalBytes = source.readBytes(completed->range);
    const Bytes& bytes = snapshot.originalBytes;
    const uint64_t base = completed->range.lowerBound;
    // The slices below are cut by offset from base, so a read with fewer bytes than the range
    // would make them run past the end.
    if (bytes.empty() || bytes.size() != completed->range.count()) return std::nullopt;
    const std::vector<PhysicalLine> physical = physicalLines(bytes, base);

    std::optional<ByteRange> header;
    std::vector<ByteRange> bodyRows;
    for (const SyntaxSpan& span : completed->spans) {
        // Spans with a role mark tokens such as pipes; the header and the rows are looked up among
        // spans without one.
        if (span.role) continue;
        if (span.kind.category() == Category::tableHeader && !header) header = span.range;
        if (span.kind.category() == Category::tableRow) bodyRows.push_back(span.range);
    }
    // There must be a header, a delimiter and one line for each body row, because body spans are
    // paired with lines by position below.
    if (!header || physical.size() != bodyRows.size() + 2) return std::nullopt;

    const ByteWindow window{completed->range, std::span<const uint8_t>(bytes), source.generation()};
    for (std::size_t index = 0; index < physical.size(); ++index) {
        const PhysicalLine& line = physical[index];
        const ByteRange content{line.start, line.contentEnd};
        std::optional<ByteRange> row;
        if (index == 0) {
            row = header;
        } else if (index == 1) {
            // The extent of the delimiter line is put together here, as the smallest range that
            // covers its pipe and delimiter tokens.
            for (const SyntaxSpan& span : completed->spans) {
                const bool token =
                    span.role == MarkdownTokenRole::tablePipe || span.role == MarkdownTokenRole::tableDelimiter;
                if (!token || !content.contains(span.range)) continue;
                row = row ? ByteRange{std::min(row->lowerBound, span.range.lowerBound),
                                      std::max(row->upperBound, span.range.upperBound)}
                          : span.range;
            }
        } else {
            row = bodyRows[index - 2];
        }
        // A row span outside its line means that the pairing by position does not hold, so no
        // snapshot is made.
        if (!row || !content.contains(*row)) return std::nullopt;

        const TableSyntax::RowSplit split = TableSyntax::splitRow(*row, window);
        const ByteRange trimmedRow = TableSyntax::trimmed(*row, window);
        const uint64_t s = trimmedRow.lowerBound;
        const uint64_t e = trimmedRow.upperBound;
        std::vector<ByteRange> pipes;
        for (ByteRange pipe : split.pipes) {
            if (pipe.lowerBound >= s && pipe.upperBound <= e) pipes.push_back(pipe);
        }
        std::vector<ByteRange> segments;
        uint64_t segmentStart = s;
        for (ByteRange pipe : pipes) {
            segments.push_back({segmentStart, pipe.lowerBound});
            segmentStart = pipe.upperBound;
        }
        // A row with n pipes has n + 1 segments, the outer ones empty where it begins or ends with
        // a pipe. "| a | b |" has 3 pipes and 4 segments, of which 2 stay as cells.
        segments.push_back({segmentStart, e});

        Line built;
        built.hasLeadingPipe = !pipes.empty() && pipes.front().lowerBound == s;
        built.hasTrailingPipe = !pipes.empty() && pipes.back().upperBound == e;
        if (built.hasTrailingPipe) segments.pop_back();
        if (built.hasLeadingPipe && !segments.empty()) segments.erase(segments.begin());
        // A row that is a lone pipe loses both of its empty segments and arrives here with none.
        if (segments.empty() || segments.size() > static_cast<std::size_t>(TableSyntax::maximumColumns)) {
            return std::nullopt;
        }
        for (ByteRange segment : segments) {
            built.cells.push_back({slice(bytes, base, segment), segment, TableSyntax::trimmed(segment, window)});
        }
        // The outer pipes go into prefix and suffix, which leaves plan() to write the pipes
        // between cells. The prefix also holds whatever stands before the row, such as
        // indentation.
        const uint64_t prefixEnd = built.hasLeadingPipe ? pipes.front().upperBound : s;
        const uint64_t suffixStart = built.hasTrailingPipe ? pipes.back().lowerBound : e;
        built.prefix = slice(bytes, base, {line.start, prefixEnd});
        built.suffix = slice(bytes, base, {suffixStart, line.contentEnd});
        built.terminator = slice(bytes, base, {line.contentEnd, line.end});
        built.kind = index == 0 ? LineKind::header : index == 1 ? LineKind::delimiter : LineKind::body;
        built.originalContentRange = content;
        built.originalFullRange = {line.start, line.end};
        snapshot.lines.push_back(std::move(built));
    }

    snapshot.declaredColumns = static_cast<int>(snapshot.lines[0].cells.size());
    // Header and delimiter must agree in their cell count; body rows may be shorter or longer.
    if (snapshot.lines[1].cells.size() != snapshot.lines[0].cells.size()) return std::nullopt;

    std::optional<std::size_t> caretLine;
    for (std::size_t index = 0; index < snapshot.lines.size() && !caretLine; ++index) {
        const Line& line = snapshot.lines[index];
        // A caret at the end of the text counts as in the line. The full range adds positions
        // within the terminator, such as between CR and LF.
        const bool inContent =
            line.originalContentRange.lowerBound <= caret && caret <= line.originalContentRange.upperBound;
        if (inContent || line.originalFullRange.contains(caret)) caretLine = index;
    }
    // The delimiter line has no row number, so a caret there gives no snapshot.
    if (!caretLine || *caretLine == 1) return std::nullopt;
    snapshot.activeLogicalRow = *caretLine == 0 ? 0 : static_cast<int>(*caretLine) - 1;

    const std::vector<Cell>& cells = snapshot.lines[*caretLine].cells;
    // The first cell that ends at or after the caret wins, so a caret right before a pipe belongs
    // to the cell on its left. In "|a|b|" offset 2 is in the first cell and 3 in the second. A
    // caret past the last cell falls to that cell.
    auto cell = std::find_if(cells.begin(), cells.end(),
                             [&](const Cell& candidate) { return candidate.originalRawRange->upperBound >= caret; });
    const std::size_t column = cell == cells.end() ? cells.size() - 1 : cell - cells.begin();
    // A body row can have more cells than the header; a caret in a surplus cell is pulled back to
    // the last declared column.
    snapshot.activeColumn = std::min(static_cast<int>(column), snapshot.declaredColumns - 1);
    if (const auto& range = cells[snapshot.activeColumn].originalContentRange) {
        // Offset of the caret within the cell's text, kept so that moving a row or column can
        // restore it. A caret in the blanks before the text gives 0.
        snapshot.activeCaretDelta = static_cast<int>(std::clamp(caret, range->lowerBound, range->upperBound) -
                                                     range->lowerBound);
    }

    // New lines use the first terminator found in the table, or LF if it has none.
    snapshot.preferredTerminator = {'\n'};
    for (const Line& line : snapshot.lines) {
        if (!line.terminator.empty()) {
            snapshot.preferredTerminator = line.terminator;
            break;
        }
    }
    return snapshot;
}

// Adds cells until a line has the given number and removes none, so longer body rows keep their
// surplus.
void TableEditing::Snapshot::padLines(int columns) {
    for (Line& line : lines) {
        const bool delimiter = line.kind == LineKind::delimiter;
        // Without the max, a negative count would turn into a huge size_t.
        while (line.cells.size() < static_cast<std::size_t>(std::max(columns, 0))) {
            static const Bytes blankDelimiter{' ', '-', '-', '-', ' '};
            static const Bytes blankCell{' ', ' '};
            const Bytes& model = !line.cells.empty() ? line.cells.back().bytes
                                 : delimiter         ? blankDelimiter
                                                     : blankCell;
            // A new cell takes the blanks of the line's last cell. reshaped() returns a separate
            // vector, so push_back may then move the cells that model refers to. The missing
            // ranges say that the cell has no place in the source.
            line.cells.push_back({reshaped(model, delimiter ? delimiterText : Bytes{}), std::nullopt, std::nullopt});
        }
    }
}

// Builds a body line in the style of the given one, with exactly declaredColumns blank cells even
// if that one has fewer or more.
TableEditing::Line TableEditing::Snapshot::blankLine(const Line& like) const {
    Line line;
    line.prefix = like.prefix;
    if (like.kind == LineKind::header && lines.size() > 1) {
        // The header's line may begin inside its container's first line (after
        // a list marker, or without the quote marker the table started behind);
        // the delimiter line carries the prefix every further row needs.
        const Line& delimiter = lines[1];
        line.prefix = delimiter.prefix;
        // A prefix ends with the leading pipe if there is one, so the delimiter's pipe comes off
        // and the header's own choice decides whether one goes back on.
        if (delimiter.hasLeadingPipe && !line.prefix.empty()) line.prefix.pop_back();
        if (like.hasLeadingPipe) line.prefix.push_back(TableSyntax::pipe);
    }
    line.suffix = like.suffix;
    line.hasLeadingPipe = like.hasLeadingPipe;
    line.hasTrailingPipe = like.hasTrailingPipe;
    line.kind = LineKind::body;
    line.terminator = preferredTerminator;
    // The line is not in the source yet, so its ranges are empty ones at the end of the table.
    line.originalContentRange = ByteRange::empty(tableRange.upperBound);
    line.originalFullRange = ByteRange::empty(tableRange.upperBound);
    static const Bytes defaultCell{' ', ' '};
    for (int column = 0; column < declaredColumns; ++column) {
        // A column beyond the model line's last cell takes its spacing from that cell.
        const Bytes& model = like.cells.empty()                                        ? defaultCell
                             : static_cast<std::size_t>(column) < like.cells.size() ? like.cells[column].bytes
                                                                                       : like.cells.back().bytes;
        line.cells.push_back({reshaped(model, {}), std::nullopt, std::nullopt});
    }
    return line;
}

void TableEditing::Snapshot::insertLine(std::size_t index, Line line) {
    index = std::min(index, lines.size());
    // An appended line takes over the terminator of the old last line, which may be empty, and the
    // old last line gets a real one. Otherwise two rows would run together in a table that ends
    // without a line break.
    if (index == lines.size() && !lines.empty()) {
        line.terminator = lines.back().terminator;
        lines.back().terminator = preferredTerminator;
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
}

// Renders the lines into one edit with the caret in the given cell, or returns nothing if that
// cell does not exist, the output passes the limit or the bytes would not change.
std::optional<EditPlan> TableEditing::Snapshot::plan(int caretRow, int caretColumn, int caretDelta,
                                                     bool edgeCaret) const {
    const uint64_t limit = static_cast<uint64_t>(maximumGeneratedBytes);
    Bytes output;
    output.reserve(std::min<uint64_t>(originalBytes.size() + 256, limit));
    const auto append = [&](const Bytes& bytes) { output.insert(output.end(), bytes.begin(), bytes.end()); };
    // A one-column row has no inner pipe, and without outer ones "a" above "---" would read as a
    // heading. Missing outer pipes are therefore written, giving "|a|".
    const bool oneColumn = declaredColumns == 1;

    const std::size_t caretLine = caretRow == 0 ? 0 : static_cast<std::size_t>(caretRow) + 1;
    // Checking the cell before rendering makes sure that the loop fills in caretCell.
    if (caretRow < 0 || caretLine >= lines.size() || caretColumn < 0 ||
        static_cast<std::size_t>(caretColumn) >= lines[caretLine].cells.size()) {
        return std::nullopt;
    }
    RenderedCell caretCell;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const Line& line = lines[index];
        append(line.prefix);
        if (oneColumn && !line.hasLeadingPipe) output.push_back(TableSyntax::pipe);
        for (std::size_t column = 0; column < line.cells.size(); ++column) {
            if (column > 0) output.push_back(TableSyntax::pipe);
            const Bytes& cell = line.cells[column].bytes;
            const ContentBounds bounds = contentBounds(cell);
            // Taken before the cell is appended, so it is the cell's offset in the edited
            // document: the output begins at the table's lower bound and so far holds what
            // precedes the cell.
            const uint64_t start = tableRange.lowerBound + output.size();
            if (index == caretLine && column == static_cast<std::size_t>(caretColumn)) {
                caretCell = {start + bounds.start, start + bounds.end};
            }
            append(cell);
            // Tested after each cell so that a large table stops early; the test at the end of the
            // line also counts its suffix and terminator.
            if (output.size() > limit) return std::nullopt;
        }
        if (oneColumn && !line.hasTrailingPipe) output.push_back(TableSyntax::pipe);
        append(line.suffix);
        append(line.terminator);
        if (output.size() > limit) return std::nullopt;
    }
    if (output == originalBytes) return std::nullopt;

    uint64_t caret = caretCell.contentStart;
    // With edgeCaret, caretDelta just picks a side: 0 is the start of the text and another value
    // its end. Otherwise it is an offset into the text, cut off at the end, so a delta of 5 in
    // "abc" lands after the c.
    if (edgeCaret) {
        caret = caretDelta == 0 ? caretCell.contentStart : caretCell.contentEnd;
    } else {
        caret = std::min(caretCell.contentStart + static_cast<uint64_t>(std::max(caretDelta, 0)),
                         caretCell.contentEnd);
    }
    std::vector<ByteEdit> edits;
    // The caret offset refers to the document after this edit, not before it.
    edits.push_back({tableRange, std::move(output)});
    return EditPlan{std::move(edits), EditorSelection::caret(caret), UndoCoalescingClass::structural,
                    EditorEditPresentationIntent::none};
}

} // namespace velto
