#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "editor/commands/features/TableColumnAlignment.hpp"
#include "editor/commands/features/TableEditCommand.hpp"
#include "editor/commands/features/TableEditContext.hpp"
#include "editor/commands/features/TableParseBoundary.hpp"
#include "editor/commands/features/TablePasteDecision.hpp"
#include "editor/editing/EditPlan.hpp"
#include "editor/editing/EditorSelection.hpp"
#include "editor/editing/UndoHistory.hpp"
#include "markdown/base/ByteRange.hpp"
#include "markdown/parse/MarkdownFeature.hpp"
#include "markdown/source/MarkdownSource.hpp"
#include "markdown/syntax/SyntaxSpan.hpp"

namespace velto {

// The editing behaviour of the table feature: it has no inline marker or
// line prefix. It locates the caret in a pipe table, decides which table
// commands apply, and plans them by rewriting the whole table, keeping every
// byte a command does not touch (line prefixes, blanks around cell text,
// outer pipes, each line's own ending). Every operation first compares the
// boundary's generation with the source's and does nothing when they differ.
struct TableEditing : EditorBehavior {
    // The largest table the structural planners read or write.
    static constexpr int64_t maximumGeneratedBytes = UndoHistory::maximumPayloadBytes;
    // The largest single pasted cell.
    static constexpr std::size_t maximumPastedCellBytes = 65536;

    // The context at the caret with the delimiter cells of its table.
    struct NavigationContext {
        TableEditContext context;
        std::vector<ByteRange> delimiterCells;                    // left to right
        std::optional<std::vector<uint8_t>> activeDelimiterBytes; // of the caret's column

        friend bool operator==(const NavigationContext&, const NavigationContext&) = default;
    };

    // A table's whole range with its table spans, read on past the parsed window when needed.
    struct CompletedTable {
        ByteRange range;
        std::vector<SyntaxSpan> spans;

        friend bool operator==(const CompletedTable&, const CompletedTable&) = default;
    };

    enum class LineKind : uint8_t { header, delimiter, body };

    // Where a cell's text lies within its bytes, without the blanks around it.
    struct ContentBounds {
        std::size_t start = 0;
        std::size_t end = 0;

        friend constexpr bool operator==(ContentBounds, ContentBounds) = default;
    };

    struct Cell {
        std::vector<uint8_t> bytes; // between the separators, blanks included
        std::optional<ByteRange> originalRawRange;     // none for a created cell
        std::optional<ByteRange> originalContentRange; // the same without blanks

        friend bool operator==(const Cell&, const Cell&) = default;
    };

    // One physical line of a table.
    struct Line {
        std::vector<uint8_t> prefix;     // up to the first cell, the opening pipe included
        std::vector<Cell> cells;
        std::vector<uint8_t> suffix;     // the closing pipe and the blanks after the row
        std::vector<uint8_t> terminator; // LF, CR LF, CR or nothing
        bool hasLeadingPipe = false;
        bool hasTrailingPipe = false;
        LineKind kind = LineKind::body;
        ByteRange originalContentRange; // empty at the table's end for a created line
        ByteRange originalFullRange;

        friend bool operator==(const Line&, const Line&) = default;
    };

    // Where a rendered cell's text lies in the text after the edit.
    struct RenderedCell {
        uint64_t contentStart = 0;
        uint64_t contentEnd = 0;

        friend constexpr bool operator==(RenderedCell, RenderedCell) = default;
    };

    // The table at the caret as editable lines and cells. Logical row 0 is
    // the header on line 0; logical row r > 0 lies on line r + 1.
    struct Snapshot {
        ByteRange tableRange;
        std::vector<uint8_t> originalBytes;
        std::vector<Line> lines; // at least two
        int declaredColumns = 0; // 1 to 128
        int activeLogicalRow = 0;
        int activeColumn = 0;
        int activeCaretDelta = 0; // from the start of the caret cell's text
        std::vector<uint8_t> preferredTerminator;

        // The plan replacing the table by the rendered lines, the caret in
        // cell `caretColumn` of logical row `caretRow`: at the start of its
        // text (`edgeCaret` with delta 0), at its end (`edgeCaret` otherwise)
        // or `caretDelta` bytes into it. None when nothing changes, the caret
        // cell does not exist or the text grows past the limit.
        std::optional<EditPlan> plan(int caretRow, int caretColumn, int caretDelta, bool edgeCaret) const;

        std::optional<EditPlan> addRow(bool above) const;
        std::optional<EditPlan> deleteRow() const;
        std::optional<EditPlan> moveRow(int by) const;
        std::optional<EditPlan> addColumn(bool before) const;
        std::optional<EditPlan> deleteColumn() const;
        std::optional<EditPlan> moveColumn(int by) const;

        // Appends cells to every line with fewer than `columns`, each made
        // from the line's last cell: its blanks, "---" on the delimiter line.
        void padLines(int columns);
        // An empty body row shaped like `like`: its prefix, suffix, pipes and
        // cell blanks. Modelled on the header, the prefix is the delimiter
        // line's container prefix so that the row stays in its quote or list.
        Line blankLine(const Line& like) const;
        // Line `index` appended or inserted; an appended line takes over the
        // last line's ending, which gets `preferredTerminator`.
        void insertLine(std::size_t index, Line line);

        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };

    static std::optional<TableEditContext> context(EditorSelection selection, const MarkdownSource& source,
                                                   std::span<const SyntaxSpan> spans,
                                                   const TableParseBoundary& boundary);
    static std::optional<NavigationContext> navigationContext(EditorSelection selection,
                                                              const MarkdownSource& source,
                                                              std::span<const SyntaxSpan> spans,
                                                              const TableParseBoundary& boundary);
    static bool isAvailable(TableEditCommand command, const TableEditContext& context);

    // The table parsed as `range`, completed past the end of the parsed
    // window; none when it is stale, longer than `limit` or cannot be read.
    static std::optional<CompletedTable> completedTable(ByteRange range, const MarkdownSource& source,
                                                        std::span<const SyntaxSpan> spans,
                                                        const TableParseBoundary& boundary, int64_t limit);
    // The header, row and cell spans and the pipe and delimiter tokens inside `range`.
    static std::vector<SyntaxSpan> tableSpans(ByteRange range, std::span<const SyntaxSpan> spans);

    static ContentBounds contentBounds(std::span<const uint8_t> cell);

    static std::optional<Snapshot> snapshot(EditorSelection selection, const MarkdownSource& source,
                                            std::span<const SyntaxSpan> spans, const TableParseBoundary& boundary);

    // One plan replacing the table (or, for alignments, one delimiter cell);
    // none for the clipboard commands.
    static std::optional<EditPlan> plan(TableEditCommand command, EditorSelection selection,
                                        const MarkdownSource& source, std::span<const SyntaxSpan> spans,
                                        const TableParseBoundary& boundary);

    // The whole table under the caret, for copying as tabular text.
    static std::optional<ByteRange> tabularCopyRange(EditorSelection selection, const MarkdownSource& source,
                                                     std::span<const SyntaxSpan> spans,
                                                     const TableParseBoundary& boundary);
    // Tab-separated `text` written into the table from the caret cell on.
    static TablePasteDecision tabularPastePlan(std::string_view text, EditorSelection selection,
                                               const MarkdownSource& source, std::span<const SyntaxSpan> spans,
                                               const TableParseBoundary& boundary);
};

} // namespace velto
