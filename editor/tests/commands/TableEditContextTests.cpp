/*
 * Checks how a caret is located in a table, which commands are offered there, and how a table cut
 * off by the parsed window is read to its end. contextOf turns a document, whose caret is written
 * as ^, into a TableEditContext with row, column, counts and alignment; isAvailable then decides
 * from that context alone. Spans, source and parse boundary must belong to the same generation, or
 * no result is given. The header counts as row 0 and the delimiter row does not count.
 */
#include <string>

#include <gtest/gtest.h>

#include "editor/commands/features/TableEditing.hpp"
#include "editor/tests/commands/TableTestSupport.hpp"
#include "markdown/features/TableSyntax.hpp"

namespace velto {
namespace {

using testing::TableDocument;
using C = TableEditCommand;
using A = TableColumnAlignment;

std::optional<TableEditContext> contextOf(const TableDocument& document) {
    return TableEditing::context(document.selection(), document.source(), document.spans(), document.boundary());
}

// Header and delimiter take 13 and 11 bytes, 24 together, and a row with a one-digit number takes
// 12. The window test below relies on these lengths, so changing the text here changes its
// arithmetic.
std::string rows(int count) {
    std::string text = "| n | name |\n|---|:---|\n";
    for (int row = 0; row < count; ++row) text += "| " + std::to_string(row) + " | row |\n";
    return text;
}

TEST(TableEditContext, CommandVocabularyRoundTrips) {
    EXPECT_EQ(allTableEditCommands.size(), 15u);
    // Converts each command to its raw value and back, so two commands sharing a raw value would
    // fail. The lookup is exact: a capital first letter finds nothing.
    for (C command : allTableEditCommands) EXPECT_EQ(tableEditCommandFromRawValue(rawValue(command)), command);
    EXPECT_EQ(tableEditCommandFromRawValue("AddRowAbove"), std::nullopt);
    EXPECT_EQ(title(C::copyTabular), "Copy Table as Tabular Text");
    EXPECT_EQ(group(C::moveColumnRight), TableEditCommandGroup::column);
    EXPECT_EQ(group(C::pasteTabular), TableEditCommandGroup::clipboard);
    EXPECT_EQ(alignment(C::alignCenter), A::center);
    EXPECT_EQ(alignment(C::deleteRow), std::nullopt);
    for (A value : allTableColumnAlignments) EXPECT_EQ(tableColumnAlignmentFromRawValue(rawValue(value)), value);
    EXPECT_EQ(tableColumnAlignmentFromRawValue("justify"), std::nullopt);
    EXPECT_EQ(delimiter(A::right), "---:");
}

TEST(TableEditContext, LocatesTheCaret) {
    struct Case {
        const char* text;
        int row;
        int column;
        int rowCount;
        std::optional<A> alignment;
    };
    // Blanks before a pipe belong to the cell on their left, and a caret after the closing pipe
    // counts as in the last column. In a row with more cells than the header, the third cell
    // reports column 1, the last one the header has. A delimiter cell without colons gives no
    // alignment.
    const std::vector<Case> cases = {
        {"| a^ | b |\n|---|:-:|\n| 1 | 2 |\n", 0, 0, 2, std::nullopt},
        {"| a | b |\n|---|:-:|\n| 1 | 2^ |\n", 1, 1, 2, A::center},
        {"| a | b |\n|:--|---:|\n| 1 | 2  ^|\n", 1, 1, 2, A::right},
        {"| a | b |\n|:--|---:|\n| 1 | 2 |^\n", 1, 1, 2, A::right},
        {"| a | b |\n|:--|---|\n| 1 | 2 | 3^ |\n", 1, 1, 2, std::nullopt},
        {"| a^ |\n|:--|\n", 0, 0, 1, A::left},
        {"| a |\n|---|\n| 1 |^", 1, 0, 2, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        TableDocument document(test.text);
        const auto context = contextOf(document);
        ASSERT_TRUE(context.has_value());
        EXPECT_EQ(context->rowIndex, test.row);
        EXPECT_EQ(context->columnIndex, test.column);
        EXPECT_EQ(context->rowCount, test.rowCount);
        EXPECT_EQ(context->alignment, test.alignment);
        EXPECT_EQ(context->isHeader(), test.row == 0);
        EXPECT_TRUE(context->isStructurallyEditable);
    }
    // The delimiter row lies inside the table but is neither header nor body, so a caret there has
    // no context.
    for (const char* text : {"plain^\n", "| a |\n|-^--|\n"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(contextOf(TableDocument(text)).has_value());
    }
}

TEST(TableEditContext, AStaleBoundaryGivesNothing) {
    TableDocument document("| a^ |\n|---|\n");
    TableParseBoundary stale = document.boundary();
    // One generation off is enough for refusal. The table is 12 bytes long, so the limit of 1000
    // cannot be the reason that completedTable declines.
    stale.generation += 1;
    EXPECT_FALSE(TableEditing::context(document.selection(), document.source(), document.spans(), stale));
    EXPECT_FALSE(TableEditing::completedTable({0, 12}, document.source(), document.spans(), stale, 1000));
}

TEST(TableEditContext, AvailabilityFollowsTheCaretsPlace) {
    // Builds a context without parsing, so sizes near the limits need no huge text. The last
    // field, structural editability, follows from the byte count.
    const auto context = [](int row, int column, int rowCount, int columnCount, uint64_t bytes = 100) {
        return TableEditContext{{0, bytes}, row, column, rowCount, columnCount, std::nullopt,
                                bytes <= static_cast<uint64_t>(TableEditing::maximumGeneratedBytes)};
    };
    const auto available = [](const TableEditContext& at) {
        std::vector<C> commands;
        // Results come in the order of allTableEditCommands, so the expected lists have to keep
        // that order too.
        for (C command : allTableEditCommands) {
            if (TableEditing::isAvailable(command, at)) commands.push_back(command);
        }
        return commands;
    };
    // Offered in any row and column while the table is within the size limit; past it only the
    // three alignments remain.
    const std::vector<C> alwaysOn = {C::alignLeft, C::alignCenter, C::alignRight, C::copyTabular, C::pasteTabular};
    // The header admits no row above it and can be neither deleted nor moved. Column 0 of 2 can
    // move only to the right.
    std::vector<C> header = {C::addRowBelow, C::addColumnBefore, C::addColumnAfter, C::deleteColumn,
                             C::moveColumnRight};
    header.insert(header.end(), alwaysOn.begin(), alwaysOn.end());
    EXPECT_EQ(available(context(0, 0, 3, 2)), header);

    // With a single column there is nothing to delete or swap, and the first body row cannot move
    // up past the header.
    std::vector<C> firstBody = {C::addRowAbove, C::addRowBelow, C::deleteRow, C::moveRowDown, C::addColumnBefore,
                                C::addColumnAfter};
    firstBody.insert(firstBody.end(), alwaysOn.begin(), alwaysOn.end());
    EXPECT_EQ(available(context(1, 0, 3, 1)), firstBody);

    std::vector<C> lastBody = {C::addRowAbove, C::addRowBelow, C::deleteRow, C::moveRowUp, C::addColumnBefore,
                               C::addColumnAfter, C::deleteColumn, C::moveColumnLeft};
    lastBody.insert(lastBody.end(), alwaysOn.begin(), alwaysOn.end());
    EXPECT_EQ(available(context(2, 1, 3, 2)), lastBody);

    // maximumRows limits body rows while rowCount includes the header, hence the extra one. A full
    // table refuses another row, and one row fewer still accepts it.
    const int fullRows = static_cast<int>(TableSyntax::maximumRows) + 1;
    EXPECT_FALSE(TableEditing::isAvailable(C::addRowBelow, context(1, 0, fullRows, 2)));
    EXPECT_TRUE(TableEditing::isAvailable(C::addRowBelow, context(1, 0, fullRows - 1, 2)));
    EXPECT_FALSE(TableEditing::isAvailable(C::addColumnAfter, context(1, 0, 2, 128)));

    // The limit is inclusive: a table of exactly that size keeps its structural commands, and one
    // more byte leaves only alignment.
    const uint64_t limit = static_cast<uint64_t>(TableEditing::maximumGeneratedBytes);
    EXPECT_TRUE(TableEditing::isAvailable(C::deleteRow, context(1, 0, 3, 2, limit)));
    EXPECT_EQ(available(context(1, 0, 3, 2, limit + 1)), (std::vector<C>{C::alignLeft, C::alignCenter, C::alignRight}));
    // Copying has an inclusive limit too: 4194304 bytes pass and one more fails.
    EXPECT_TRUE(TableEditing::isAvailable(C::copyTabular, context(1, 0, 3, 2, 4194304)));
    EXPECT_FALSE(TableEditing::isAvailable(C::copyTabular, context(1, 0, 3, 2, 4194305)));
}

// The canvas parses a band of the document; a table running past it counts
// one more row and is read on to its end when a command needs it whole.
TEST(TableEditContext, ATableCutByTheParsedWindowIsCompleted) {
    const std::string text = rows(4000) + "\nafter\n";
    // Puts the caret after the n of the header by replacing the first three bytes with the same
    // three and a caret.
    const std::string written = "| n^" + text.substr(3);
    TableDocument document(written, 200);
    const auto context = contextOf(document);
    ASSERT_TRUE(context.has_value());
    // The rest of the test means something only if the table really is cut at the end of the
    // parsed range.
    ASSERT_EQ(document.boundary().scannedRange.upperBound, context->tableRange.upperBound);
    // Header, delimiter and rows 0 to 9 take twelve bytes a line.
    const int shownRows = static_cast<int>(context->tableRange.upperBound / 12) - 1;
    EXPECT_EQ(context->rowCount, shownRows + 1);
    const auto completed = TableEditing::completedTable(context->tableRange, document.source(), document.spans(),
                                                        document.boundary(), TableEditing::maximumGeneratedBytes);
    ASSERT_TRUE(completed.has_value());
    // The seven bytes left out are the blank line's feed, the word after and its own feed.
    EXPECT_EQ(completed->range, (ByteRange{0, text.size() - 7}));
    std::size_t rowSpans = 0;
    for (const SyntaxSpan& span : completed->spans) {
        if (!span.role && span.kind.category() == MarkdownKindCategory::tableRow) ++rowSpans;
    }
    // The count equals the body rows alone, so the header has to carry another category.
    EXPECT_EQ(rowSpans, 4000u);

    // 4000 rows of at least 12 bytes far exceed 4096, so completion gives up and returns no
    // partial table.
    EXPECT_FALSE(TableEditing::completedTable(context->tableRange, document.source(), document.spans(),
                                              document.boundary(), 4096));

    // The copy range is the whole table, within the clipboard's limit.
    EXPECT_EQ(TableEditing::tabularCopyRange(document.selection(), document.source(), document.spans(),
                                             document.boundary()),
              completed->range);
}

} // namespace
} // namespace velto
