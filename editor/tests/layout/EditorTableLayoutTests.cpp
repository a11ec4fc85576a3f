#include <gtest/gtest.h>

#include "editor/tests/layout/LayoutTestSupport.hpp"

namespace velto {
namespace {

using testing::LaidOutDocument;
using testing::line;
using testing::pt;
constexpr EditorTextStyle header = EditorTextStyle::tableHeader;
constexpr EditorTextStyle body = EditorTextStyle::body;

// Cells are padded 2 points across and 1 down and are at least 14 points
// wide; header text is 9 points a byte, body text 7, lines 20 points.
struct TableCase {
    const char* name;
    const char* text;
    int32_t columnPoints;
    EditorLayoutOverflowPolicy policy;
    std::vector<EditorDisplayLine> lines; // the table's own lines
    EditorTableFrame frame;
};

class TableLayout : public ::testing::TestWithParam<TableCase> {};

TEST_P(TableLayout, LaysOutCellsAndFrame) {
    LaidOutDocument document(GetParam().text, GetParam().columnPoints, GetParam().policy);
    const EditorLayoutResult result = document.layout();
    std::vector<EditorDisplayLine> tableLines;
    for (const EditorDisplayLine& shown : result.lines) {
        if (shown.blockRange == GetParam().frame.blockRange) tableLines.push_back(shown);
    }
    EXPECT_EQ(tableLines, GetParam().lines);
    ASSERT_EQ(result.tables.size(), 1u);
    EXPECT_EQ(result.tables[0], GetParam().frame);
}

const TableCase tableCases[] = {
    // Spare room is shared out: the frame fills the column. Column a is
    // centred, column b right-aligned.
    {"AlignedColumnsFillTheColumn",
     "| a | b |\n|:-:|--:|\n| c | d |\n",
     400,
     EditorLayoutOverflowPolicy::preserve,
     {{{2, 3}, {0, 30}, pt, 20 * pt, 9 * pt, 0, header, 2 * pt + 187 * pt / 2},
      line({6, 7}, {0, 30}, 1, 20, 9, 0, header, 389),
      {{22, 23}, {0, 30}, 23 * pt, 20 * pt, 7 * pt, 0, body, 2 * pt + 189 * pt / 2},
      line({26, 27}, {0, 30}, 23, 20, 7, 0, body, 391)},
     {{0, 30}, 0, 44 * pt, 400 * pt, 400 * pt, 0, {200 * pt}, {22 * pt}, 65536}},
    // The minimum widths overflow: every column takes 14 points and the
    // table is wider than its viewport.
    {"NarrowColumnScrollsSideways",
     "| a | b | c | d |\n|---|---|---|---|\n",
     40,
     EditorLayoutOverflowPolicy::preserve,
     {line({2, 3}, {0, 36}, 1, 20, 9, 0, header, 2), line({6, 7}, {0, 36}, 1, 20, 9, 0, header, 20),
      line({10, 11}, {0, 36}, 1, 20, 9, 0, header, 38), line({14, 15}, {0, 36}, 1, 20, 9, 0, header, 56)},
     {{0, 36}, 0, 22 * pt, 72 * pt, 40 * pt, 0, {18 * pt, 36 * pt, 54 * pt}, {}, 65536}},
    // Paginated output keeps the natural widths and scales a table twice as
    // wide as the column by one half, rounding halves up.
    {"PaginatedTableIsScaled",
     "| a | b | c | d |\n|---|---|---|---|\n",
     36,
     EditorLayoutOverflowPolicy::fitPaginatedWidth,
     {{{2, 3}, {0, 36}, pt / 2, 10 * pt, 9 * pt / 2, 0, header, pt},
      {{6, 7}, {0, 36}, pt / 2, 10 * pt, 9 * pt / 2, 0, header, 10 * pt},
      {{10, 11}, {0, 36}, pt / 2, 10 * pt, 9 * pt / 2, 0, header, 19 * pt},
      {{14, 15}, {0, 36}, pt / 2, 10 * pt, 9 * pt / 2, 0, header, 28 * pt}},
     {{0, 36}, 0, 11 * pt, 36 * pt, 36 * pt, 0, {9 * pt, 18 * pt, 27 * pt}, {}, 32768}},
    // "aaa bbb" wants 49 points and gets 30: two lines make the row taller.
    {"TallestCellSetsTheRowHeight",
     "| h |\n|---|\n| aaa bbb |\n",
     34,
     EditorLayoutOverflowPolicy::preserve,
     {line({2, 3}, {0, 24}, 1, 20, 9, 0, header, 2), line({14, 17}, {0, 24}, 23, 20, 21, 0, body, 2),
      line({18, 21}, {0, 24}, 43, 20, 21, 0, body, 2)},
     {{0, 24}, 0, 64 * pt, 34 * pt, 34 * pt, 0, {}, {22 * pt}, 65536}},
};

INSTANTIATE_TEST_SUITE_P(Tables, TableLayout, ::testing::ValuesIn(tableCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TableLayoutCells, WordsWiderThanTheCellAreSplit) {
    // One 14-point column: a 10-byte word (70 points) breaks into 2-byte segments.
    LaidOutDocument document("| h |\n|---|\n| abcdefghij |\n", 18);
    const EditorLayoutResult result = document.layout();
    std::vector<ByteRange> cellLines;
    for (const EditorDisplayLine& shown : result.lines) {
        if (shown.style == body && shown.blockRange == ByteRange{0, 27}) cellLines.push_back(shown.sourceRange);
    }
    EXPECT_EQ(cellLines, (std::vector<ByteRange>{{14, 16}, {16, 18}, {18, 20}, {20, 22}, {22, 24}}));
}

TEST(TableLayoutCells, MeasuredColumnsAreCachedForTheNextPass) {
    LaidOutDocument document("| a | b |\n|---|---|\n| c | d |\n");
    const EditorLayoutResult first = document.layout();
    ASSERT_TRUE(document.tables.lookup({0, 30}, testing::layoutMetrics()).has_value());
    EXPECT_EQ(document.layout().tables, first.tables);
}

} // namespace
} // namespace velto

namespace velto {
namespace {

TEST(TableLayoutCells, CellsBeyondTheMeasuredColumnsTakeTheMinimumWidth) {
    // Columns measured from the header alone: the body row's second cell has
    // no column, so it is broken at 14 points and placed at the padding.
    LaidOutDocument document("| a |\n|---|\n| b | cdef gh |\n", 400);
    document.tables.measure({0, 28}, document.spans, document.source, document.measurer, testing::layoutMetrics(), 1);
    const EditorLayoutResult result = document.layout();
    std::vector<EditorDisplayLine> extra;
    for (const EditorDisplayLine& shown : result.lines) {
        if (shown.blockRange == ByteRange{0, 28} && shown.sourceRange.lowerBound >= 18) extra.push_back(shown);
    }
    EXPECT_EQ(extra, (std::vector<EditorDisplayLine>{line({18, 20}, {0, 28}, 23, 20, 14, 0, body, 2),
                                                     line({20, 22}, {0, 28}, 43, 20, 14, 0, body, 2),
                                                     line({23, 25}, {0, 28}, 63, 20, 14, 0, body, 2)}));
    ASSERT_EQ(result.tables.size(), 1u);
    EXPECT_TRUE(result.tables[0].columnRules.empty());
    EXPECT_EQ(result.tables[0].height, (22 + 62) * pt);
}

} // namespace
} // namespace velto
