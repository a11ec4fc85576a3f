/*
 * Checks the arithmetic behind table geometry. Paddings and the least content width are scaled
 * from body size and zoom into integers, column widths are shared out over an available width, and
 * a horizontal offset is held within the content. The tests share no state, so every expectation
 * follows from the arguments beside it.
 */
#include <vector>

#include <gtest/gtest.h>

#include "editor/commands/features/TablePresentation.hpp"

namespace velto {
namespace {

using Layout = TablePresentation::ColumnLayout;

StyleMetricsID metrics(double zoom) { return StyleMetricsID(VeltoThemeName::veltoDark, VeltoAppearance::dark, 14, zoom, 0); }

TEST(TablePresentation, PaddingsScaleWithBodySizeAndZoom) {
    const VeltoRhythm rhythm;
    // 14 pt = 56 quarters; 56 × 16384 × 100 × 4 / (5 × 100).
    EXPECT_EQ(TablePresentation::horizontalPadding(metrics(1.0), rhythm), 734003);
    EXPECT_EQ(TablePresentation::horizontalPadding(metrics(2.0), rhythm), 1468006);
    // The unscaled size is 14 × 65536 = 917504; 3/5 of it is 550502.4 and 8/15 of it is 489335.47,
    // and both results drop the fraction.
    EXPECT_EQ(TablePresentation::verticalPadding(metrics(1.0), rhythm), 550502);
    EXPECT_EQ(TablePresentation::minimumContentWidth(metrics(1.0), rhythm), 489335);
    VeltoRhythm huge;
    // A product far beyond 32 bits must end at INT32_MAX instead of wrapping to a small or
    // negative padding.
    huge.tableCellPaddingXEm = VeltoRatio(INT64_MAX / 2, 1);
    EXPECT_EQ(TablePresentation::horizontalPadding(metrics(1.0), huge), INT32_MAX);
}

TEST(TablePresentation, ColumnsShareTheAvailableWidth) {
    struct Case {
        const char* label;
        std::vector<int32_t> preferred;
        std::vector<int32_t> minimum;
        int32_t available;
        int32_t floor;
        Layout expected;
    };
    // In the slack case the minimums take 30 of 50, and the other 20 is split 30:40 by preferred
    // minus minimum: 8.57 is cut to 8, so the first column gets 18 and the second takes the
    // remaining 32. Widths therefore add up to the available space unless the floors alone exceed
    // it, as 25 + 25 does with 40.
    const std::vector<Case> cases = {
        {"no columns", {}, {}, 100, 0, {{}, false}},
        {"preferred fit exactly", {40, 60}, {10, 20}, 100, 0, {{40, 60}, false}},
        {"room to spare follows the preferred widths", {40, 60}, {10, 20}, 130, 0, {{52, 78}, false}},
        {"short of room: the slack decides", {40, 60}, {10, 20}, 50, 0, {{18, 32}, false}},
        {"minimums fit exactly", {40, 60}, {10, 20}, 30, 0, {{10, 20}, false}},
        {"below the minimums: shared over the floors", {30, 30}, {30, 30}, 40, 10, {{20, 20}, false}},
        {"below the floors: overflow", {30, 30}, {30, 30}, 40, 25, {{25, 25}, true}},
        {"negative inputs count as nothing", {-5}, {-5}, -10, -3, {{0}, false}},
        {"one column takes the whole remainder", {10}, {5}, 77, 0, {{77}, false}},
        {"missing minimums use the floor", {40, 60}, {}, 100, 0, {{40, 60}, false}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        EXPECT_EQ(TablePresentation::columns(test.preferred, test.minimum, test.available, test.floor), test.expected);
    }
}

TEST(TablePresentation, HorizontalOffsetStaysWithinTheContent) {
    EXPECT_EQ(TablePresentation::horizontalOffset(0, -10, 500, 200), 0);
    EXPECT_EQ(TablePresentation::horizontalOffset(250, 100, 500, 200), 300);
    EXPECT_EQ(TablePresentation::horizontalOffset(10, 20, 500, 200), 30);
    EXPECT_EQ(TablePresentation::horizontalOffset(50, 20, 100, 200), 0);
    // Both the sum of the first two arguments and the content minus the viewport exceed 32 bits
    // here, so neither may wrap before the clamp.
    EXPECT_EQ(TablePresentation::horizontalOffset(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MIN), INT32_MAX);
}

} // namespace
} // namespace velto
