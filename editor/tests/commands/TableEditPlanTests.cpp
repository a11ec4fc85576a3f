/*
 * Checks the edits that table commands plan, byte for byte. checkPlans parses each before text,
 * whose caret is written as ^, asks TableEditing::plan for an edit and compares the applied
 * result, caret included, with the after text. The tables of cases cover alignment, rows, columns,
 * preserved formatting and container prefixes. The last two tests cover refusals for a stale
 * boundary or a clipboard command, and the split of a cell into blanks and content.
 */
#include <gtest/gtest.h>

#include "editor/commands/features/TableEditing.hpp"
#include "editor/tests/commands/TableTestSupport.hpp"

namespace velto {
namespace {

using testing::TableDocument;
using C = TableEditCommand;

struct PlanCase {
    const char* label;
    TableEditCommand command;
    const char* before;
    const char* after; // "<no plan>" when the command must decline
};

void checkPlans(const std::vector<PlanCase>& cases) {
    for (const PlanCase& test : cases) {
        SCOPED_TRACE(test.label);
        TableDocument document(test.before);
        const auto plan = TableEditing::plan(test.command, document.selection(), document.source(),
                                             document.spans(), document.boundary());
        // A plan must be a single structural edit, so that it forms one change. Declined commands
        // skip this check and are judged by the text "<no plan>" below.
        if (plan) {
            EXPECT_EQ(plan->coalescing, UndoCoalescingClass::structural);
            EXPECT_EQ(plan->edits.size(), 1u);
        }
        EXPECT_EQ(document.afterPlan(plan), test.after);
    }
}

TEST(TableEditPlans, AlignmentEditsOnlyTheDelimiterCell) {
    // Choosing the alignment a cell already has removes it. Otherwise only colons change and the
    // hyphens stay, so a centred single hyphen becomes "-:". A cell without a hyphen has nothing
    // to align and is declined. In the body row case two colons come in before the caret, which
    // moves from byte 15 to 17.
    checkPlans({
        {"left on a left column removes it", C::alignLeft, "| a^ | b |\n|:---|---|\n", "| a^ | b |\n|---|---|\n"},
        {"center on a left column", C::alignCenter, "| a^ | b |\n|:---|---|\n", "| a^ | b |\n|:---:|---|\n"},
        {"right on a centred single hyphen", C::alignRight, "| a | b^ |\n|---|:-:|\n", "| a | b^ |\n|---|-:|\n"},
        {"the blanks around the cell stay", C::alignLeft, "| a | b^ |\n|---|  :--  |\n",
         "| a | b^ |\n|---|  --  |\n"},
        {"a cell of colons only", C::alignLeft, "| a^ |\n|:|\n", "<no plan>"},
        {"a caret after the cell moves by the change", C::alignCenter, "| a |\n|---|\n| 1^ |\n",
         "| a |\n|:---:|\n| 1^ |\n"},
        {"outside a table", C::alignLeft, "plain^\n", "<no plan>"},
    });
}

TEST(TableEditPlans, RowCommandsKeepEveryUntouchedByte) {
    // A new row copies the blanks of a model row but none of its text: "|x|  y  |" yields no blank
    // in the first cell and four in the second. The caret keeps its column. After a deletion it
    // goes to the row that follows, or to the one above if the last row went. A swap of identical
    // rows would change nothing, so it gives no plan.
    checkPlans({
        {"add below the header of a header-only table", C::addRowBelow, "| a^ |  b |\n|---|---|\n",
         "| a |  b |\n|---|---|\n| ^ |   |\n"},
        {"add below the header models the first body row", C::addRowBelow, "| a^ | b |\n|---|---|\n|x|  y  |\n",
         "| a | b |\n|---|---|\n|^|    |\n|x|  y  |\n"},
        {"add above a body row", C::addRowAbove, "| a | b |\n|---|---|\n| 1 | 2^ |\n",
         "| a | b |\n|---|---|\n|  | ^ |\n| 1 | 2 |\n"},
        {"nothing above the header", C::addRowAbove, "| a^ |\n|---|\n| 1 |\n", "<no plan>"},
        {"add after the last row of a table without a final ending", C::addRowBelow, "| a |\n|---|\n| 1^ |",
         "| a |\n|---|\n| 1 |\n| ^ |"},
        {"delete the last row of a table without a final ending", C::deleteRow, "| a |\n|---|\n| 1 |\n| 2^ |",
         "| a |\n|---|\n| ^1 |"},
        {"delete a middle row", C::deleteRow, "| a |\n|---|\n| 1^ |\n| 2 |\n", "| a |\n|---|\n| ^2 |\n"},
        {"the header cannot be deleted", C::deleteRow, "| a^ |\n|---|\n| 1 |\n", "<no plan>"},
        {"move the last row up; endings stay in place", C::moveRowUp, "| a |\n|---|\n| 1 |\n| 2^ |",
         "| a |\n|---|\n| 2^ |\n| 1 |"},
        {"move down keeps the offset in the cell", C::moveRowDown, "| a |\n|---|\n| o^ne |\n| 2 |\n",
         "| a |\n|---|\n| 2 |\n| o^ne |\n"},
        {"the first body row cannot move up", C::moveRowUp, "| a |\n|---|\n| 1^ |\n| 2 |\n", "<no plan>"},
        {"swapping identical rows changes nothing", C::moveRowDown, "| a |\n|---|\n| 1^ |\n| 1 |\n", "<no plan>"},
        {"a short body row is left as it is", C::addRowBelow, "| a | b |\n|---|---|\n| 1^ |\n",
         "| a | b |\n|---|---|\n| 1 |\n| ^ |  |\n"},
        {"a caret on the delimiter row", C::addRowBelow, "| a |\n|-^--|\n", "<no plan>"},
    });
}

TEST(TableEditPlans, ColumnCommandsActOnEveryLine) {
    // The new cell copies the blanks of the caret column, and the delimiter row gets plain
    // hyphens, so alignment is not inherited. Deleting the last column sends the caret to the
    // column on its left, deleting an earlier one to the column that takes its place. A short row
    // is filled before a swap: "| 1 |" first gains an empty second cell, which then moves to the
    // front as "|  | 1 |".
    checkPlans({
        {"add after: blanks copied, --- on the delimiter row", C::addColumnAfter, "| a^ |\n|:--|\n| 1 |\n",
         "| a | ^ |\n|:--|---|\n| 1 |  |\n"},
        {"add before", C::addColumnBefore, "| a | b^ |\n|---|--:|\n", "| a | ^ | b |\n|---|---|--:|\n"},
        {"delete the caret column", C::deleteColumn, "| a | b^ |\n|---|--:|\n| 1 | 2 |\n",
         "| ^a |\n|---|\n| 1 |\n"},
        {"a one-column table keeps its one column", C::deleteColumn, "| a^ |\n|---|\n", "<no plan>"},
        {"move right carries the alignment along", C::moveColumnRight, "| a^a | b |\n|:--|---|\n| 1 | 2 |\n",
         "| b | a^a |\n|---|:--|\n| 2 | 1 |\n"},
        {"move left at the first column", C::moveColumnLeft, "| a^ | b |\n|---|---|\n", "<no plan>"},
        {"a short body row is filled first", C::moveColumnLeft, "| a | b^ |\n|---|---|\n| 1 |\n",
         "| b^ | a |\n|---|---|\n|  | 1 |\n"},
        {"a long body row keeps its extra cells", C::deleteColumn, "| a^ | b |\n|---|---|\n| 1 | 2 | 3 |\n",
         "| ^b |\n|---|\n| 2 | 3 |\n"},
        {"a one-column row without pipes gains both", C::addRowBelow, "| a |\n|---|\nb^\n",
         "| a |\n|---|\n|b|\n|^|\n"},
    });
}

// Prefixes, blanks, outer pipes, line endings and a missing final ending
// survive every command; only the lines and cells the command touches change.
TEST(TableEditPlans, RewritingATableKeepsItsBytes) {
    // Line endings belong to positions and not to rows: when the last row moves up, it takes the
    // CR LF of the place it enters and the table still ends without one. Where a new last row
    // needs a break in front of it, the break follows the style the table already uses.
    checkPlans({
        {"indented", C::addRowBelow, "  | a | b |\n  |---|---|\n  | 1^ | 2 |\n",
         "  | a | b |\n  |---|---|\n  | 1 | 2 |\n  | ^ |  |\n"},
        {"without outer pipes", C::addColumnAfter, "a | b^\n--|--\n1 | 2\n", "a | b| ^\n--|--|---\n1 | 2| \n"},
        {"trailing blanks after the row", C::moveRowDown, "| a |  \n|---|\n| 1^ |\t\n| 2 |   \n",
         "| a |  \n|---|\n| 2 |   \n| 1^ |\t\n"},
        {"CR LF endings", C::addRowBelow, "| a |\r\n|---|\r\n| 1^ |\r\n", "| a |\r\n|---|\r\n| 1 |\r\n| ^ |\r\n"},
        {"a lone CR ending", C::addRowAbove, "| a |\r|---|\r| 1^ |\r", "| a |\r|---|\r| ^ |\r| 1 |\r"},
        {"mixed endings stay with their positions", C::moveRowUp, "| a |\n|---|\n| 1 |\r\n| 2^ |",
         "| a |\n|---|\n| 2^ |\r\n| 1 |"},
        {"CR LF table without final ending gains CR LF before the new row", C::addRowBelow,
         "| a |\r\n|---|\r\n| 1^ |", "| a |\r\n|---|\r\n| 1 |\r\n| ^ |"},
        {"inside a quote", C::addRowAbove, "> | a |\n> |---|\n> | 1^ |\n", "> | a |\n> |---|\n> | ^ |\n> | 1 |\n"},
        {"inside a list item", C::deleteColumn, "- x\n\n  | a | b^ |\n  |---|---|\n  | 1 | 2 |\n",
         "- x\n\n  | ^a |\n  |---|\n  | 1 |\n"},
    });
}

// A row made from the header takes the delimiter line's container prefix:
// the header's own line may begin after a list marker or a quote marker.
TEST(TableEditPlans, RowsFromTheHeaderStayInTheirContainer) {
    // In "- | a |" the header follows a list marker, and copying that marker would start a second
    // item. The delimiter line supplies two spaces instead. Without a leading pipe the new row is
    // those two spaces, one blank copied from the first cell, the caret, the pipe and one blank
    // for the second cell.
    checkPlans({
        {"quote", C::addRowBelow, "> | a^ | b |\n> |---|---|\n", "> | a | b |\n> |---|---|\n> | ^ |  |\n"},
        {"list item", C::addRowBelow, "- | a^ |\n  |---|\n", "- | a |\n  |---|\n  | ^ |\n"},
        {"list item in a quote", C::addRowBelow, "> - | a^ |\n>   |---|\n", "> - | a |\n>   |---|\n>   | ^ |\n"},
        {"header without leading pipe", C::addRowBelow, "- a^ | b\n  --|--\n", "- a | b\n  --|--\n   ^| \n"},
    });
}

TEST(TableEditPlans, StaleBoundaryOrClipboardCommandsGiveNoPlan) {
    TableDocument document("| a^ |\n|---|\n| 1 |\n");
    TableParseBoundary stale = document.boundary();
    // The alignment command is refused as well, although it changes just one delimiter cell: its
    // position also comes from the parse that is now out of date.
    stale.generation += 1;
    EXPECT_FALSE(TableEditing::plan(C::addRowBelow, document.selection(), document.source(), document.spans(), stale));
    EXPECT_FALSE(TableEditing::plan(C::alignLeft, document.selection(), document.source(), document.spans(), stale));
    // These two yield no plan even with a current boundary, so a caller has to handle them
    // separately from the editing commands.
    for (C command : {C::copyTabular, C::pasteTabular}) {
        EXPECT_FALSE(TableEditing::plan(command, document.selection(), document.source(), document.spans(),
                                        document.boundary()));
    }
}

// Bounds are offsets within the cell, upper end excluded, and blanks between words count as
// content: "\t a b " has text from 2 to 5. A cell of blanks gives an empty range after its first
// blank, which matches the caret in "| ^ |"; an empty cell gives 0.
TEST(TableEditPlans, ContentBoundsSeparateTextFromBlanks) {
    const auto bounds = [](std::string_view cell) {
        return TableEditing::contentBounds(std::span(reinterpret_cast<const uint8_t*>(cell.data()), cell.size()));
    };
    EXPECT_EQ(bounds(""), (TableEditing::ContentBounds{0, 0}));
    EXPECT_EQ(bounds("  "), (TableEditing::ContentBounds{1, 1}));
    EXPECT_EQ(bounds("\t a b "), (TableEditing::ContentBounds{2, 5}));
}

} // namespace
} // namespace velto
