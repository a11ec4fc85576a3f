/*
 * Checks how text height is guessed from a byte count before the text is laid out. Measured
 * samples feed a running average in height per KiB, from which a coarser published rate is taken,
 * and that rate converts bytes to height and back. Until a sample counts, a guess based on line
 * height is used, and a change of style metrics or width returns the estimate to that state.
 */
#include <gtest/gtest.h>

#include "editor/presentation/EditorHeightEstimate.hpp"

namespace velto {
namespace {

// Heights are fixed-point integers with 65536 units to a point, so the expectations can compare
// exactly.
constexpr int64_t point = 65536;

StyleMetricsID metrics(double bodySize = 16) {
    return StyleMetricsID(VeltoThemeName::veltoDark, VeltoAppearance::dark, bodySize, 1.0, 0);
}

// Rounds down to the three highest significant bits: 15 is 1111 in binary and becomes 1110, or 14,
// and 1000 becomes 896. Values up to 7 already fit.
TEST(EditorHeightEstimateTests, Quantizing) {
    for (auto [rate, expected] : std::vector<std::pair<int64_t, int64_t>>{
             {0, 0}, {7, 7}, {8, 8}, {9, 8}, {15, 14}, {300, 256}, {1000, 896}}) {
        EXPECT_EQ(EditorHeightEstimate::quantized(rate), expected) << rate;
    }
}

TEST(EditorHeightEstimateTests, FallbackBeforeAnySample) {
    const EditorHeightEstimate estimate;
    const int64_t line = 20 * point;
    // Without samples a line is assumed for each 64 bytes, so 2048 bytes make 32 lines. Zero or
    // negative input gives 0 in both directions.
    EXPECT_EQ(estimate.estimatedHeight(2048, line), 32 * line);
    EXPECT_EQ(estimate.estimatedHeight(0, line), 0);
    EXPECT_EQ(estimate.estimatedHeight(2048, 0), 0);
    EXPECT_EQ(estimate.estimatedHeight(512, line), 8 * line);
    EXPECT_EQ(estimate.estimatedOffset(32 * line, line), 2048u);
    EXPECT_EQ(estimate.estimatedOffset(0, line), 0u);
    EXPECT_EQ(estimate.estimatedOffset(-5, line), 0u);
    EXPECT_EQ(estimate.estimatedOffset(100, 0), 0u);
}

TEST(EditorHeightEstimateTests, SamplesPublishAStickyRate) {
    EditorHeightEstimate estimate;
    // Samples below 1024 bytes or without height are not counted.
    estimate.observe(1023, 1000 * point);
    estimate.observe(4096, 0);
    estimate.observe(4096, 3); // under one unit per KiB
    EXPECT_EQ(estimate.sampleCount(), 0);
    EXPECT_EQ(estimate.pointsPerKiB(), 0);

    // 1000 points over 4 KiB is 250 per KiB. The first sample sets the running value outright, and
    // quantizing 250 publishes 224.
    estimate.observe(4096, 1000 * point);
    EXPECT_EQ(estimate.running(), 250 * point);
    EXPECT_EQ(estimate.pointsPerKiB(), 224 * point);

    // Inside the band from 168 to 336 points: the running value moves, the rate stays.
    estimate.observe(4096, 1200 * point);
    // The old value weighs three quarters: (750 + 300) / 4 is 262.5 points. Quantized afresh that
    // would be 256, but the published rate holds so that estimates do not jump.
    EXPECT_EQ(estimate.running(), (3 * 250 * point + 300 * point) / 4);
    EXPECT_EQ(estimate.pointsPerKiB(), 224 * point);

    // Far outside it: republished from the running value.
    estimate.observe(1024, 2000 * point);
    const int64_t running = (3 * ((3 * 250 * point + 300 * point) / 4) + 2000 * point) / 4;
    EXPECT_EQ(estimate.running(), running);
    EXPECT_EQ(estimate.pointsPerKiB(), EditorHeightEstimate::quantized(running));
    EXPECT_EQ(estimate.sampleCount(), 3);

    for (uint64_t bytes : {1u, 1000u, 1024u, 5000u, 123457u}) {
        const int64_t height = estimate.estimatedHeight(bytes, 20 * point);
        // Converting a height back must not overshoot the bytes it came from, whatever the
        // rounding.
        EXPECT_LE(estimate.estimatedOffset(height, 20 * point), bytes) << bytes;
    }
}

TEST(EditorHeightEstimateTests, InvalidationResetsOnlyOnChange) {
    EditorHeightEstimate estimate;
    estimate.invalidate(metrics(), 500 * point);
    estimate.observe(4096, 1000 * point);
    // The same metrics and width again must keep what was learned.
    estimate.invalidate(metrics(), 500 * point);
    EXPECT_EQ(estimate.pointsPerKiB(), 224 * point);
    estimate.invalidate(metrics(), 600 * point);
    EXPECT_EQ(estimate.pointsPerKiB(), 0);
    EXPECT_EQ(estimate.sampleCount(), 0);
    // Back on the fallback: 1024 bytes are 16 lines of height 10.
    EXPECT_EQ(estimate.estimatedHeight(1024, 10), 160);
    estimate.observe(4096, 1000 * point);
    estimate.invalidate(metrics(18), 600 * point);
    EXPECT_EQ(estimate.pointsPerKiB(), 0);
    EXPECT_EQ(estimate.validity(), metrics(18));
    EXPECT_EQ(estimate.validWidth(), 600 * point);
}

} // namespace
} // namespace velto
