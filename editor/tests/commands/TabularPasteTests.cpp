/*
 * Checks how tab-separated text is pasted into a Markdown table. Each case parses a table with a
 * marked caret, asks for a paste plan, applies it through the edit path and compares the whole
 * text, including where the caret ends. Refusals and text that is not tabular are mapped to marker
 * strings, so one comparison covers every outcome. Further tests cover quoted fields, size limits
 * and a parse boundary that no longer matches the source.
 */
#include <string>

#include <gtest/gtest.h>

#include "editor/commands/features/TableEditing.hpp"
#include "editor/tests/commands/TableTestSupport.hpp"

namespace velto {
namespace {

using testing::TableDocument;
using Decision = TablePasteDecision::Case;

struct PasteCase {
    const char* label;
    const char* before;
    std::string pasted;
    const char* after; // "<refused>" or "<not tabular>" for those decisions
};

// Builds a fresh document for each call, so no case sees another's edits. The plan is applied to
// the same document whose source, spans and boundary it was computed from, which keeps its byte
// offsets valid.
std::string pasteResult(const char* before, std::string_view pasted) {
    TableDocument document(before);
    const TablePasteDecision decision = TableEditing::tabularPastePlan(
        pasted, document.selection(), document.source(), document.spans(), document.boundary());
    switch (decision.kind()) {
    case Decision::refused: return "<refused>";
    case Decision::notTabular: return "<not tabular>";
    case Decision::plan: return document.applied(*decision.plan());
    }
    // Reached only by a kind outside the three cases above; the empty string equals no expected
    // text, so such a result fails the test.
    return "";
}

void checkPastes(const std::vector<PasteCase>& cases) {
    for (const PasteCase& test : cases) {
        SCOPED_TRACE(test.label);
        EXPECT_EQ(pasteResult(test.before, test.pasted), test.after);
    }
}

// The caret stands in the first body cell, so a paste of two columns and two rows fills the body
// exactly and a third row has to be appended.
const char* const twoByTwo = "| a | b |\n|---|---|\n| 1^ | 2 |\n| 3 | 4 |\n";

TEST(TabularPaste, WritesCellsFromTheCaretCell) {
    // Cells are written rightwards and downwards from the caret cell, and the caret ends behind
    // the last one written. Three fields pasted at the second column need 1 + 3 = 4 columns, so
    // the delimiter row gains two plain cells while the existing `:--` keeps its alignment. An
    // empty line counts as a single empty field: it clears one cell and leaves its neighbour
    // alone.
    checkPastes({
        {"text without a tab", twoByTwo, "x\ny\n", "<not tabular>"},
        {"one line, one tab", twoByTwo, "x\ty", "| a | b |\n|---|---|\n| x | y^ |\n| 3 | 4 |\n"},
        {"a trailing line break adds no row", twoByTwo, "x\ty\n", "| a | b |\n|---|---|\n| x | y^ |\n| 3 | 4 |\n"},
        {"an empty line clears the caret column's cell", twoByTwo, "x\ty\n\n",
         "| a | b |\n|---|---|\n| x | y |\n| ^ | 4 |\n"},
        {"wider than the table: columns added at the right", "| a | b^ |\n|---|:--|\n", "x\ty\tz",
         "| a | x | y | z^ |\n|---|:--|---|---|\n"},
        {"more rows than follow: rows appended", twoByTwo, "p\tq\nr\ts\nt\tu\n",
         "| a | b |\n|---|---|\n| p | q |\n| r | s |\n| t | u^ |\n"},
        {"from the header the delimiter row is skipped", "| a^ | b |\n|---|---|\n| 1 | 2 |\n", "x\ty\nv\tw",
         "| x | y |\n|---|---|\n| v | w^ |\n"},
        {"markup bytes are escaped", twoByTwo, "a|b\t*_<x>`~[#]\\",
         "| a | b |\n|---|---|\n| a\\|b | \\*\\_\\<x\\>\\`\\~\\[\\#\\]\\\\^ |\n| 3 | 4 |\n"},
        {"the same text again changes nothing", twoByTwo, "1\t2", "<refused>"},
        {"on the delimiter row", "| a |\n|-^--|\n", "x\ty", "<refused>"},
        {"outside a table", "plain^\n", "x\ty", "<refused>"},
        {"CR LF rows appended with the table's ending", "| a | b |\r\n|---|---|\r\n| 1^ | 2 |\r\n",
         "p\tq\r\nr\ts\r\n", "| a | b |\r\n|---|---|\r\n| p | q |\r\n| r | s^ |\r\n"},
    });
}

TEST(TabularPaste, ReadsQuotedFields) {
    // A quote opens a quoted field only as the first byte of a field; later in the cell it is kept
    // as text. Inside quotes, CR LF becomes one space but a tab stays in the cell as it is. A
    // field that never closes refuses the whole paste, so no part of it is written.
    checkPastes({
        {"a line break inside quotes becomes a space", twoByTwo, "\"x\r\ny\"\tz",
         "| a | b |\n|---|---|\n| x y | z^ |\n| 3 | 4 |\n"},
        {"a doubled quote is one quote", twoByTwo, "\"say \"\"hi\"\"\"\tz",
         "| a | b |\n|---|---|\n| say \"hi\" | z^ |\n| 3 | 4 |\n"},
        {"a quote inside a cell is text", twoByTwo, "x\"y\tz", "| a | b |\n|---|---|\n| x\"y | z^ |\n| 3 | 4 |\n"},
        {"a tab inside quotes makes the text tabular", twoByTwo, "\"x\ty\"",
         "| a | b |\n|---|---|\n| x\ty^ | 2 |\n| 3 | 4 |\n"},
        {"a quoted field left open", twoByTwo, "\"x\ty", "<refused>"},
        {"a lone quote at the end", twoByTwo, "x\t\"", "<refused>"},
    });
}

// New rows modelled on the header take the container prefix of the delimiter line.
TEST(TabularPaste, RowsAppendedToAHeaderOnlyTableStayInTheirContainer) {
    checkPastes({
        {"quote", "> | a^ | b |\n> |---|---|\n", "x\ty\nv\tw", "> | x | y |\n> |---|---|\n> | v | w^ |\n"},
        {"list item", "- | a^ | b |\n  |---|---|\n", "x\ty\nv\tw", "- | x | y |\n  |---|---|\n  | v | w^ |\n"},
    });
}

TEST(TabularPaste, KeepsToTheLimits) {
    // 65536 bytes is the longest cell accepted; the next line adds a single byte to cross the
    // limit.
    const std::string cell(65536, 'c');
    EXPECT_NE(pasteResult(twoByTwo, cell + "\tz"), "<refused>");
    EXPECT_EQ(pasteResult(twoByTwo, cell + "c\tz"), "<refused>");

    // Holds 128 fields once its last tab is cut off, and 129 with an x added instead. The limit
    // applies to the resulting table: the same 128 fields pasted at the second column would need
    // 129 columns and are refused.
    std::string wide;
    for (int column = 0; column < 128; ++column) wide += "x\t";
    EXPECT_EQ(pasteResult("| a^ |\n|---|\n", wide.substr(0, wide.size() - 1)).substr(0, 4), "| x ");
    EXPECT_EQ(pasteResult("| a^ |\n|---|\n", wide + "x"), "<refused>");
    EXPECT_EQ(pasteResult("| a | b^ |\n|---|---|\n", wide.substr(0, wide.size() - 1)), "<refused>");

    // Of these 4097 rows, one lands in the header when the caret is there, leaving 4096 for the
    // body, which is accepted. Starting in the body, or with one more row, the body would need
    // 4097.
    std::string tall;
    for (int row = 0; row < 4097; ++row) tall += "x\t\n";
    EXPECT_NE(pasteResult("| a^ | b |\n|---|---|\n", tall), "<refused>");
    EXPECT_EQ(pasteResult("| a | b |\n|---|---|\n| 1^ | 2 |\n", tall), "<refused>");
    EXPECT_EQ(pasteResult("| a^ | b |\n|---|---|\n", tall + "x\t\n"), "<refused>");

    // One byte more than 4 MiB, which is 4 × 1024 × 1024 = 4194304.
    EXPECT_EQ(pasteResult(twoByTwo, std::string(4194305, '\t')), "<refused>");
}

TEST(TabularPaste, AStaleBoundaryIsRefused) {
    TableDocument document(twoByTwo);
    TableParseBoundary stale = document.boundary();
    // Only the generation differs from the source's, and that alone must stop both paste and copy,
    // since the spans might describe other text.
    stale.generation += 1;
    EXPECT_EQ(TableEditing::tabularPastePlan("x\ty", document.selection(), document.source(), document.spans(), stale)
                  .kind(),
              Decision::refused);
    EXPECT_FALSE(
        TableEditing::tabularCopyRange(document.selection(), document.source(), document.spans(), stale).has_value());
    // The same call with the current boundary succeeds. The range covers the whole table, four
    // lines of ten bytes each with their line feeds.
    EXPECT_EQ(TableEditing::tabularCopyRange(document.selection(), document.source(), document.spans(),
                                             document.boundary()),
              (ByteRange{0, 40}));
}

} // namespace
} // namespace velto
