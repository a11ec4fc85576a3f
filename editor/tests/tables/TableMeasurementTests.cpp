/*
 * Checks how column widths of a Markdown table are measured, cached and kept in step with edits.
 * Tables are parsed from text and measured with a fake that gives fixed widths per byte, so
 * expected widths can be worked out by hand. Results are stored under the table's byte range and
 * looked up together with the style metrics. The eviction and edit tests pass no spans, since they
 * depend on the stored ranges and not on the widths.
 */
#include <string>

#include <gtest/gtest.h>

#include "editor/presentation/EditorInlineRunTable.hpp"
#include "editor/tables/TableMeasurement.hpp"
#include "editor/tests/editing/TypingTestSupport.hpp"
#include "editor/tests/presentation/FakeTextMeasurer.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"

namespace velto {
namespace {

using testing::FakeTextMeasurer;
constexpr int32_t pt = FakeTextMeasurer::point;

// The text size is part of the metrics, so another size gives a different identity for the cache.
StyleMetricsID metrics(double size = 14) {
    return StyleMetricsID(VeltoThemeName::veltoDark, VeltoAppearance::dark, size, 1.0, 0);
}

// A parsed text whose first span is the table.
struct ParsedTable {
    // The spans are parsed from the source and the source is made from the bytes, so the members
    // must stay declared in this order.
    explicit ParsedTable(std::string_view text)
        : bytes(text.begin(), text.end()), source(bytes), spans(testing::parsedSpans(source)) {}
    // Needs at least one span, and the table has to open the text to be the first.
    ByteRange range() const { return spans.front().range; }

    std::vector<uint8_t> bytes;
    BufferMarkdownSource source;
    std::vector<SyntaxSpan> spans;
};

const FakeTextMeasurer measurer;

TEST(TableMeasurement, MeasuresHeaderAndBodyCellsPerColumn) {
    // Header cells take 9 points a byte, body cells 7.
    const ParsedTable table("| abc | d |\n|---|---|\n| wxyz | uv | extra |\n| q |\n");
    TableMeasurement cache(1);
    const auto columns = cache.measure(table.range(), table.spans, table.source, measurer, metrics());
    // Column one takes the larger of 27 for abc and 28 for wxyz, column two the larger of 9 and
    // 14. The third exists through the body cell alone: 5 * 7 = 35.
    EXPECT_EQ(columns.widths, (std::vector<int32_t>{28 * pt, 14 * pt, 35 * pt}));
    EXPECT_EQ(columns.minimumWidths, columns.widths);
    // The delimiter row is not counted, and the short last row is.
    EXPECT_EQ(columns.rowsMeasured, 3);

    // A limit of one row stops after the header, so the extra column of the first body row is not
    // seen.
    const auto headerOnly =
        TableMeasurement(1).measure(table.range(), table.spans, table.source, measurer, metrics(), 1);
    EXPECT_EQ(headerOnly.widths, (std::vector<int32_t>{27 * pt, 9 * pt}));
    EXPECT_EQ(headerOnly.rowsMeasured, 1);
}

TEST(TableMeasurement, WidthsAreRoundedUpToTheBucket) {
    // A bucket below 1 is raised to 1, which leaves widths unrounded.
    EXPECT_EQ(TableMeasurement(0).bucket(), 1);
    EXPECT_EQ(TableMeasurement(-3).bucket(), 1);
    const ParsedTable table("| a |  |\n|---|---|\n");
    TableMeasurement cache(TableMeasurement::widthBucketQ16);
    // 9 points of header text become 16; an empty cell stays 0.
    const auto columns = cache.measure(table.range(), table.spans, table.source, measurer, metrics());
    EXPECT_EQ(columns.widths, (std::vector<int32_t>{16 * pt, 0}));
}

TEST(TableMeasurement, ARunTableSplitsCellsIntoWords) {
    const ParsedTable table("| h |\n|---|\n| ab cdef g |\n");
    const EditorInlineRunTable runs(table.spans, &table.source, nullptr, nullptr);
    TableMeasurement cache(1);
    const auto columns =
        cache.measure(table.range(), table.spans, table.source, measurer, metrics(), INT32_MAX, 0, &runs);
    // The full cell has 9 bytes, so 63 points. Its longest word, cdef, sets the minimum at 4 * 7 =
    // 28; without the run table the minimum equals the full width.
    EXPECT_EQ(columns.widths, (std::vector<int32_t>{63 * pt}));
    EXPECT_EQ(columns.minimumWidths, (std::vector<int32_t>{28 * pt}));
}

TEST(TableMeasurement, CachesPerRangeAndMetrics) {
    const ParsedTable table("| abc |\n|---|\n");
    TableMeasurement cache(1);
    EXPECT_FALSE(cache.lookup(table.range(), metrics()).has_value());
    const auto first = cache.measure(table.range(), table.spans, table.source, measurer, metrics());
    EXPECT_EQ(cache.lookup(table.range(), metrics()), first);

    cache.measure(table.range(), table.spans, table.source, measurer, metrics(16));
    // Measuring the same range at size 16 replaces the result for size 14, so one entry remains.
    EXPECT_FALSE(cache.lookup(table.range(), metrics()).has_value());
    EXPECT_TRUE(cache.lookup(table.range(), metrics(16)).has_value());
    EXPECT_EQ(cache.entries().size(), 1u);

    // A second measure of fewer rows keeps the wider columns of the first.
    const ParsedTable wider("| abc |\n|---|\n| abcdefgh |\n");
    TableMeasurement merging(1);
    merging.measure(wider.range(), wider.spans, wider.source, measurer, metrics());
    // Alone, this header-only pass would give 27 points and one row. Merged with the stored
    // result, it keeps 8 * 7 = 56 and two rows.
    const auto merged = merging.measure(wider.range(), wider.spans, wider.source, measurer, metrics(), 1);
    EXPECT_EQ(merged.widths, (std::vector<int32_t>{56 * pt}));
    EXPECT_EQ(merged.rowsMeasured, 2);
}

TEST(TableMeasurement, EvictsTheLeastRecentlyUsedOfSixtyFiveTables) {
    const ParsedTable table("| a |\n|---|\n");
    TableMeasurement cache(1);
    for (uint64_t index = 0; index < 64; ++index) {
        // The ranges lie 100 bytes apart, so they make 64 distinct keys without overlapping.
        cache.measure({index * 100, index * 100 + 12}, {}, table.source, measurer, metrics());
    }
    // This lookup also counts as a use. Without it the first table would be the oldest and would
    // be evicted in place of the second.
    ASSERT_TRUE(cache.lookup({0, 12}, metrics()).has_value());
    cache.measure({6400, 6412}, {}, table.source, measurer, metrics());
    EXPECT_EQ(cache.entries().size(), 64u);
    EXPECT_TRUE(cache.lookup({0, 12}, metrics()).has_value());
    EXPECT_FALSE(cache.lookup({100, 112}, metrics()).has_value());
}

TEST(TableMeasurement, FollowsEdits) {
    const ParsedTable table("| a |\n|---|\n");
    TableMeasurement cache(1);
    cache.measure({10, 20}, {}, table.source, measurer, metrics());
    cache.measure({30, 40}, {}, table.source, measurer, metrics());
    // The edit ends before both tables, so both move by 5 bytes.
    cache.apply(EditShift(ByteRange{0, 2}, 5, 1));
    EXPECT_TRUE(cache.lookup({15, 25}, metrics()).has_value());
    EXPECT_TRUE(cache.lookup({35, 45}, metrics()).has_value());
    // This edit lies inside the table now at 15 to 25, so its widths are dropped; the later table
    // stays, as nothing moves it.
    cache.apply(EditShift(ByteRange{20, 21}, 0, 2));
    EXPECT_FALSE(cache.lookup({15, 25}, metrics()).has_value());
    EXPECT_TRUE(cache.lookup({35, 45}, metrics()).has_value());
}

} // namespace
} // namespace velto
