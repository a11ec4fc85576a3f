/*
 * Checks the plain values that describe a laid-out text, and what a text measurer gives when it
 * overrides little. One hand-built result is shifted and compared with its untouched original, so
 * the arithmetic can be followed without running a layout. Styles and marker kinds are compared as
 * values and as hash keys. The measuring test goes through a fake with fixed byte widths, then
 * through a subclass that adds a block height.
 */
#include <optional>
#include <unordered_set>

#include <gtest/gtest.h>

#include "editor/presentation/EditorLayoutOverflowPolicy.hpp"
#include "editor/presentation/EditorLayoutResult.hpp"
#include "editor/tests/presentation/FakeTextMeasurer.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"

namespace velto {
namespace {

constexpr int32_t point = testing::FakeTextMeasurer::point;

StyleMetricsID metrics() { return StyleMetricsID(VeltoThemeName::veltoDark, VeltoAppearance::dark, 14, 1.0, 0); }

// Holds one table, heading rule and list marker and two lines, the second of them empty at byte
// 11, so that a shift has an entry of each sort to move.
EditorLayoutResult sample() {
    EditorLayoutResult result{{}, {}, {}, {}, {0, 40}, 900 * point, metrics()};
    result.lines.push_back({{0, 10}, {0, 10}, 5 * point, 20 * point, 70 * point, 0, EditorTextStyle::heading(1), 0});
    result.lines.push_back({{11, 11}, {11, 11}, 25 * point, 20 * point, 0, 1, EditorTextStyle::body, 0});
    result.tables.push_back({{12, 30}, 45 * point, 60 * point, 200 * point, 180 * point, 0, {0, 100 * point},
                             {45 * point, 75 * point}, 65536});
    result.headingRules.push_back({{0, 10}, 25 * point, 0});
    result.listMarkers.push_back({{31, 40}, ByteRange{33, 36}, 110 * point, 20 * point, 1,
                                  EditorListMarkerKind::task(true)});
    return result;
}

// Positions gain the offset while byte ranges, row rules and the height estimate stay. With 7
// points the first line goes from 5 to 12 and the marker from 110 to 117.
TEST(EditorLayoutModelTests, ShiftingMovesEveryVerticalPosition) {
    const EditorLayoutResult original = sample();
    EXPECT_EQ(original.shifted(0), original);
    const EditorLayoutResult down = original.shifted(7 * point);
    EXPECT_EQ(down.lines[0].y, 12 * point);
    EXPECT_EQ(down.tables[0].y, 52 * point);
    EXPECT_EQ(down.tables[0].rowRules, original.tables[0].rowRules);
    EXPECT_EQ(down.headingRules[0].lineBottom, 32 * point);
    EXPECT_EQ(down.listMarkers[0].y, 117 * point);
    EXPECT_EQ(down.listMarkers[0].taskMarkerRange, (ByteRange{33, 36}));
    EXPECT_EQ(down.coveredRange, original.coveredRange);
    EXPECT_EQ(down.totalHeightEstimate, original.totalHeightEstimate);
    // Offsets are whole 16.16 units, so shifting back by the same amount restores the original
    // exactly, with no rounding left over.
    EXPECT_EQ(down.shifted(-7 * point), original);
}

TEST(EditorLayoutModelTests, TextStylesAndListMarkerKinds) {
    EXPECT_NE(EditorTextStyle::heading(1), EditorTextStyle::heading(2));
    EXPECT_EQ(EditorTextStyle::heading(3), EditorTextStyle::heading(3));
    EXPECT_NE(EditorTextStyle::tableHeader, EditorTextStyle::body);
    EXPECT_NE(EditorTextStyle::composing, EditorTextStyle::body);
    EXPECT_NE(EditorTextStyle::composing, EditorTextStyle::tableHeader);
    const std::unordered_set<EditorTextStyle> styles{EditorTextStyle::body, EditorTextStyle::heading(1),
                                                     EditorTextStyle::heading(2), EditorTextStyle::code,
                                                     EditorTextStyle::tableHeader, EditorTextStyle::composing};
    // Six different styles must stay six set entries, which needs equality to tell heading 1 from
    // heading 2.
    EXPECT_EQ(styles.size(), 6u);

    EXPECT_NE(EditorListMarkerKind::ordered(1), EditorListMarkerKind::ordered(2));
    EXPECT_NE(EditorListMarkerKind::task(true), EditorListMarkerKind::task(false));
    // The number is the same 0 on both sides, so the kind itself has to take part in the
    // comparison.
    EXPECT_NE(EditorListMarkerKind::unordered(0), EditorListMarkerKind::ordered(0));
    EXPECT_EQ(EditorListMarkerKind::ordered(12).ordinal(), 12u);
    EXPECT_EQ(EditorListMarkerKind::unordered(2).bulletLevel(), 2);
}

// Gives rich block heights of 120 points at any width.
class PictureMeasurer : public testing::FakeTextMeasurer {
public:
    std::optional<int32_t> richBlockHeight(const SyntaxSpan&, std::span<const SyntaxSpan>, const MarkdownSource&,
                                           int32_t) const override {
        // This plain 120 has to come back unchanged as the second value of the box, beside the 500
        // passed in.
        return 120;
    }
};

TEST(EditorLayoutModelTests, MeasuringDefaults) {
    const testing::FakeTextMeasurer measurer;
    BufferMarkdownSource source(std::vector<uint8_t>{'a', 'b', 'c'});
    const SyntaxSpan block{{0, 3}, MarkdownKind::fencedCodeBlock, std::nullopt, 0};
    // Three bytes at 7 points give 21; the bold run style does not change the fake's width.
    EXPECT_EQ(measurer.width({0, 3}, source, EditorTextStyle::body, EditorInlineRunStyle::bold), 21 * point);
    // The arrow is one character but three UTF-8 bytes, and the fake counts bytes: 3 * 8 = 24.
    EXPECT_EQ(measurer.width("\xE2\x86\xA9", EditorTextStyle::code, EditorInlineRunStyle{}), 24 * point);
    EXPECT_EQ(measurer.width("", EditorTextStyle::body, EditorInlineRunStyle{}), 0);
    EXPECT_EQ(measurer.richBlockHeight(block, {}, source, 500), std::nullopt);
    // Without a block height there is no box either; the subclass below gets one by overriding the
    // height alone.
    EXPECT_EQ(measurer.richBlockBox(block, {}, source, 500), std::nullopt);
    EXPECT_EQ(measurer.inlineImageBox("a.png", EditorTextStyle::body, 100, std::nullopt), std::nullopt);
    EXPECT_EQ(measurer.inlineImageWidth("a.png", EditorTextStyle::body, 100, std::nullopt), std::nullopt);

    const PictureMeasurer pictures;
    EXPECT_EQ(pictures.richBlockBox(block, {}, source, 500), (EditorLayoutBox{500, 120}));
    EXPECT_NE(EditorLayoutOverflowPolicy::preserve, EditorLayoutOverflowPolicy::fitPaginatedWidth);
}

} // namespace
} // namespace velto
