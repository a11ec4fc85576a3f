/*
 * Checks how laid-out lines and syntax spans turn into accessibility elements. The line tests feed
 * hand-built layouts from linesLayout to the overload that takes just a layout and a byte range.
 * Tests on real Markdown go through LaidOutDocument and pass its spans and source as well; there
 * shape reduces a result to roles and parent indexes, so a tree can be compared as a flat list,
 * while frames are checked against the layout's table rules. The last tests cover lookup by
 * vertical position and the limit on a text range.
 */
#include <limits>

#include <gtest/gtest.h>

#include "editor/layout/EditorAccessibility.hpp"
#include "editor/tests/layout/LayoutTestSupport.hpp"

namespace velto {
namespace {

using Role = EditorAccessibilityElement::Role;
using testing::LaidOutDocument;
using testing::pt;

EditorLayoutResult linesLayout(std::size_t count) {
    EditorLayoutResult layout{{}, {}, {}, {}, {0, count * 2}, 0, testing::layoutMetrics()};
    for (std::size_t index = 0; index < count; ++index) {
        const ByteRange range{index * 2, index * 2 + 1};
        layout.lines.push_back({range, range, static_cast<int64_t>(index) * 20 * pt, 20 * pt, 0, 0,
                                EditorTextStyle::body, 0});
    }
    return layout;
}

// The roles and parents of the semantic elements, in build order.
std::vector<std::pair<Role, std::optional<int64_t>>> shape(const EditorAccessibility::Result& result) {
    std::vector<std::pair<Role, std::optional<int64_t>>> roles;
    for (const auto& element : result.elements) roles.emplace_back(element.role, element.parentIndex);
    return roles;
}

TEST(AccessibilityLines, EmptyLayoutGivesAnEmptyResult) {
    const EditorLayoutResult empty = linesLayout(0);
    const BufferMarkdownSource source(std::vector<uint8_t>{});
    // Both overloads must equal a default Result when there are no lines, even if the query range
    // itself is not empty.
    EXPECT_EQ(EditorAccessibility::elements(empty, {}, source, {0, 0}), EditorAccessibility::Result{});
    EXPECT_EQ(EditorAccessibility::elements(empty, {0, 10}), EditorAccessibility::Result{});
}

TEST(AccessibilityLines, TruncatedAtTheElementLimit) {
    const EditorLayoutResult layout = linesLayout(300);
    const auto result = EditorAccessibility::elements(layout, {0, 600});
    EXPECT_EQ(result.elements.size(), 256u);
    EXPECT_TRUE(result.truncated);
    EXPECT_EQ(result.continuationOffset, 512u);
}

TEST(AccessibilityLines, EmptyLinesQualifyByTheirOffset) {
    EditorLayoutResult layout = linesLayout(1);
    // An empty line has no byte that could overlap a query, so its offset decides: 4 lies outside
    // {0, 4}, whose upper bound is exclusive, and inside {4, 8}. Two adjoining queries therefore
    // report it once.
    layout.lines.push_back({{4, 4}, {4, 4}, 20 * pt, 20 * pt, 0, 0, EditorTextStyle::code, 0});
    const auto atEnd = EditorAccessibility::elements(layout, {0, 4});
    ASSERT_EQ(atEnd.elements.size(), 1u);
    const auto atStart = EditorAccessibility::elements(layout, {4, 8});
    ASSERT_EQ(atStart.elements.size(), 1u);
    EXPECT_EQ(atStart.elements[0].role, Role(Role::Case::code));
    EXPECT_EQ(atStart.elements[0].width, 0);
}

TEST(AccessibilitySemantic, OnlyInlineSpansFallBackToLines) {
    const EditorLayoutResult layout = linesLayout(2);
    const BufferMarkdownSource source(std::vector<uint8_t>(4, 'a'));
    // Emphasis is inline markup and opens no block, so the semantic overload has no tree to build
    // and must return the same as the line overload.
    const SyntaxSpan emphasis{{0, 3}, MarkdownKind::emphasis, std::nullopt, 1};
    EXPECT_EQ(EditorAccessibility::elements(layout, std::span(&emphasis, 1), source, {0, 4}),
              EditorAccessibility::elements(layout, {0, 4}));
}

TEST(AccessibilitySemantic, TasksAndNestedListsWithTheirParents) {
    LaidOutDocument document("- [x] done\n- [ ] todo\n- [link](u)\n  - inner\n");
    const EditorLayoutResult layout = document.layout();
    const auto result = EditorAccessibility::elements(layout, document.spans, document.source,
                                                      {0, document.source.byteCount()});
    using Shape = std::vector<std::pair<Role, std::optional<int64_t>>>;
    // Parent indexes point into this same list, to an element emitted earlier. The nested list at
    // index 8 hangs off list item 5 and not off its text 6, while the link at 7 is a child of that
    // text.
    EXPECT_EQ(shape(result), (Shape{{Role::list(false), std::nullopt},
                                    {Role::task(true), 0},
                                    {Role::Case::text, 1},
                                    {Role::task(false), 0},
                                    {Role::Case::text, 3},
                                    {Role::Case::listItem, 0},
                                    {Role::Case::text, 5},
                                    {Role::Case::link, 6},
                                    {Role::list(false), 5},
                                    {Role::Case::listItem, 8},
                                    {Role::Case::text, 9}}));
    EXPECT_FALSE(result.truncated);
}

TEST(AccessibilitySemantic, RowsAndCellsCountFromTheTableStart) {
    LaidOutDocument document("| h | i |\n|---|---|\n| a | b |\n| c | d |\n");
    const EditorLayoutResult layout = document.layout();
    const ByteRange lastRow = document.of("| c | d |");
    // Just the last row is queried, yet it keeps number 2: the header is row 0 and the delimiter
    // line is not counted. The table is still emitted as the parent, although the query covers a
    // part of it.
    const auto result = EditorAccessibility::elements(layout, document.spans, document.source, lastRow);
    using Shape = std::vector<std::pair<Role, std::optional<int64_t>>>;
    EXPECT_EQ(shape(result), (Shape{{Role::Case::table, std::nullopt},
                                    {Role::tableRow(2, false), 0},
                                    {Role::tableCell(2, 0, false), 1},
                                    {Role::tableCell(2, 1, false), 1}}));
    const EditorTableFrame& frame = layout.tables.front();
    // Three rows have two inner boundaries, stored as offsets from the frame's top. Row 2 has no
    // boundary below it, so its height is what remains of the frame after rowRules[1]; the last
    // column gets its width from columnRules[0] in the same way.
    ASSERT_EQ(frame.rowRules.size(), 2u);
    EXPECT_EQ(result.elements[1].y, frame.y + frame.rowRules[1]);
    EXPECT_EQ(result.elements[1].height, frame.height - frame.rowRules[1]);
    EXPECT_EQ(result.elements[3].x, frame.columnRules[0]);
    EXPECT_EQ(result.elements[3].width, frame.width - frame.columnRules[0]);

    const auto header = EditorAccessibility::elements(layout, document.spans, document.source, document.of("| h"));
    // The cell comes after the table and the row, at index 2, so the size is asserted before
    // indexing.
    ASSERT_GE(header.elements.size(), 3u);
    EXPECT_EQ(header.elements[2].role, Role::tableCell(0, 0, true));
}

TEST(AccessibilitySemantic, CellsBeyondTheFrameAreDropped) {
    LaidOutDocument document("| h |\n|---|\n| a |\n");
    EditorLayoutResult layout = document.layout();
    layout.tables.front().rowRules.clear(); // one row boundary short: row 1 has no frame
    const auto result = EditorAccessibility::elements(layout, document.spans, document.source,
                                                      {0, document.source.byteCount()});
    using Shape = std::vector<std::pair<Role, std::optional<int64_t>>>;
    EXPECT_EQ(shape(result), (Shape{{Role::Case::table, std::nullopt},
                                    {Role::tableRow(0, true), 0},
                                    {Role::tableCell(0, 0, true), 1}}));
}

TEST(AccessibilitySemantic, EmptyQueryHoldsTheConstructAtItsOffset) {
    LaidOutDocument document("# Title\n\n***\n");
    const EditorLayoutResult layout = document.layout();
    // An empty range has no length to overlap with, so the heading is found because it contains
    // offset 3. The rule at bytes 9 to 12 stays out.
    const auto result = EditorAccessibility::elements(layout, document.spans, document.source, {3, 3});
    ASSERT_EQ(result.elements.size(), 1u);
    EXPECT_EQ(result.elements[0].role, Role::heading(1));
    // A rule laid out with zero width still gets a frame one unit wide.
    const auto rule = EditorAccessibility::elements(layout, document.spans, document.source, {9, 10});
    ASSERT_EQ(rule.elements.size(), 1u);
    EXPECT_EQ(rule.elements[0].role, Role(Role::Case::rule));
    EXPECT_EQ(rule.elements[0].width, 1);
}

TEST(AccessibilityPositions, InnermostElementAndLineAtAPosition) {
    LaidOutDocument document("> a [l](u)\n");
    const EditorLayoutResult layout = document.layout();
    // One unit below the line's top is inside the line, so both lookups hit it. The spans decide
    // whether the answer is the link within the quote or a plain text line. At y -1, above the
    // first line, nothing is found.
    const int64_t y = layout.lines.front().y + 1;
    const auto semantic = EditorAccessibility::element(y, layout, document.spans, document.source);
    ASSERT_TRUE(semantic.has_value());
    EXPECT_EQ(semantic->role, Role(Role::Case::link));
    const auto line = EditorAccessibility::element(y, layout);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->role, Role(Role::Case::text));
    EXPECT_FALSE(EditorAccessibility::element(-1, layout).has_value());
}

TEST(AccessibilityPositions, BoundedTextRange) {
    const uint64_t maximum = std::numeric_limits<uint64_t>::max();
    EXPECT_EQ(EditorAccessibility::boundedTextRange({0, 1000000}), (ByteRange{0, 262144}));
    EXPECT_EQ(EditorAccessibility::boundedTextRange({10, 20}), (ByteRange{10, 20}));
    // Adding 262144 to maximum - 10 would wrap around in uint64_t, so the limit has to hold
    // without that sum; the ten-byte range comes back unchanged.
    EXPECT_EQ(EditorAccessibility::boundedTextRange({maximum - 10, maximum}), (ByteRange{maximum - 10, maximum}));
}

} // namespace
} // namespace velto
