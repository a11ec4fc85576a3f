/*
 * Checks the arithmetic that sizes an image before it is decoded and before it is laid out. One
 * function turns the stored pixel size, orientation, pixel budget, column width and screen scale
 * into an upright size and a limit for the longer side in pixels. The other gives the size in
 * points at which the image is shown. Both are run from tables of literal cases, where an empty
 * optional means that the input is refused.
 */
#include "editor/images/MarkdownImageGeometryPlanner.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace velto {
namespace {

// Equals 4096 x 4096 pixels, which is why a square image limited by the budget alone comes out at
// 4096.
constexpr int64_t budget = 16'777'216;
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct PlanCase {
    const char* name;
    int64_t width;
    int64_t height;
    int64_t orientation;
    int64_t budget;
    double maximumPointWidth;
    double backingScale;
    // The upright width and height, then the limit for the longer side. Empty when no plan can be
    // made.
    std::optional<MarkdownImageGeometry> plan;
};

TEST(MarkdownImageGeometryPlanner, PlansTheSmallestOfBudgetWidthAndNaturalSize) {
    // A column of 640 points at scale 2 is 1280 pixels wide. Turned by orientation 6, a 4000 x
    // 3000 image is 3000 wide and 4000 high, so its longer side becomes 4000 * 1280 / 3000 =
    // 1706.67, rounded down to 1706. At 0.4 points and scale 1 a single pixel rounds down to 0,
    // which gives no plan. Negative zero counts as zero, and 1e300 * 1e300 overflows to infinity,
    // so both are refused.
    const PlanCase cases[] = {
        {"width decides", 4000, 3000, 1, budget, 640, 2, MarkdownImageGeometry{4000, 3000, 1280}},
        {"quarter turn swaps, rounds down to 1706", 4000, 3000, 6, budget, 640, 2,
         MarkdownImageGeometry{3000, 4000, 1706}},
        {"width decides under the budget", 10000, 10000, 1, budget, 640, 2, MarkdownImageGeometry{10000, 10000, 1280}},
        {"never enlarged", 300, 200, 1, budget, 640, 2, MarkdownImageGeometry{300, 200, 300}},
        {"budget decides in a wide column", 10000, 10000, 1, budget, 8192, 2,
         MarkdownImageGeometry{10000, 10000, 4096}},
        {"orientation 2 keeps", 30, 20, 2, budget, 640, 2, MarkdownImageGeometry{30, 20, 30}},
        {"orientation 4 keeps", 30, 20, 4, budget, 640, 2, MarkdownImageGeometry{30, 20, 30}},
        {"orientation 5 swaps", 30, 20, 5, budget, 640, 2, MarkdownImageGeometry{20, 30, 30}},
        {"orientation 7 swaps", 30, 20, 7, budget, 640, 2, MarkdownImageGeometry{20, 30, 30}},
        {"orientation 8 swaps", 30, 20, 8, budget, 640, 2, MarkdownImageGeometry{20, 30, 30}},
        {"subnormal width gives no pixel", 30, 20, 1, budget, 5e-324, 1, std::nullopt},
        {"1 x 1 at 0.4 points", 1, 1, 1, budget, 0.4, 1, std::nullopt},
        {"orientation 0", 30, 20, 0, budget, 640, 2, std::nullopt},
        {"orientation 9", 30, 20, 9, budget, 640, 2, std::nullopt},
        {"zero width", 0, 20, 1, budget, 640, 2, std::nullopt},
        {"negative height", 30, -1, 1, budget, 640, 2, std::nullopt},
        {"zero budget", 30, 20, 1, 0, 640, 2, std::nullopt},
        {"negative budget", 30, 20, 1, -5, 640, 2, std::nullopt},
        {"zero point width", 30, 20, 1, budget, 0.0, 2, std::nullopt},
        {"negative zero point width", 30, 20, 1, budget, -0.0, 2, std::nullopt},
        {"negative point width", 30, 20, 1, budget, -640, 2, std::nullopt},
        {"infinite point width", 30, 20, 1, budget, infinity, 2, std::nullopt},
        {"NaN point width", 30, 20, 1, budget, nan, 2, std::nullopt},
        {"zero scale", 30, 20, 1, budget, 640, 0.0, std::nullopt},
        {"negative zero scale", 30, 20, 1, budget, 640, -0.0, std::nullopt},
        {"infinite scale", 30, 20, 1, budget, 640, infinity, std::nullopt},
        {"NaN scale", 30, 20, 1, budget, 640, nan, std::nullopt},
        {"target width overflows", 30, 20, 1, budget, 1e300, 1e300, std::nullopt},
    };
    // The case name is printed on failure, and the remaining cases still run because the
    // expectation is not fatal.
    for (const PlanCase& c : cases)
        EXPECT_EQ(MarkdownImageGeometryPlanner::plan(c.width, c.height, c.orientation, c.budget,
                                                    c.maximumPointWidth, c.backingScale),
                  c.plan)
            << c.name;
}

TEST(MarkdownImageGeometryPlanner, DisplaySizeNarrowsToTheColumnWithoutRounding) {
    struct Case {
        const char* name;
        int64_t width;
        int64_t height;
        double maximumPointWidth;
        double backingScale;
        std::optional<MarkdownImagePointSize> size;
    };
    // The natural size is pixels divided by scale, and a wider image shrinks to the column in
    // proportion: 4000 x 3000 at 640 points gives a height of 3000 * 640 / 4000 = 480. Fractions
    // survive, so 1001 pixels at scale 2 are 500.5 points. In the last case the width is cut to
    // the smallest positive double, half of that rounds to a height of 0, and a size without
    // height is refused.
    const Case cases[] = {
        {"wider than the column", 4000, 3000, 640, 1, MarkdownImagePointSize{640, 480}},
        {"natural size", 200, 100, 640, 1, MarkdownImagePointSize{200, 100}},
        {"half points kept", 1001, 1, 1000, 2, MarkdownImagePointSize{500.5, 0.5}},
        {"exactly the column", 640, 320, 640, 1, MarkdownImagePointSize{640, 320}},
        {"zero width", 0, 100, 640, 1, std::nullopt},
        {"zero height", 100, 0, 640, 1, std::nullopt},
        {"zero column", 100, 100, 0.0, 1, std::nullopt},
        {"negative zero column", 100, 100, -0.0, 1, std::nullopt},
        {"infinite column", 100, 100, infinity, 1, std::nullopt},
        {"NaN scale", 100, 100, 640, nan, std::nullopt},
        {"negative scale", 100, 100, 640, -1, std::nullopt},
        {"height underflows to zero", 2, 1, 5e-324, 1e-300, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MarkdownImageGeometryPlanner::displayPointSize(c.width, c.height, c.maximumPointWidth,
                                                                c.backingScale),
                  c.size)
            << c.name;
}

} // namespace
} // namespace velto
