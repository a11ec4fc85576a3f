/*
 * Checks the caret's opacity over a repeating cycle of visible, fade-out, hidden and fade-in
 * phases. The four durations fix the cycle length and the key times, which are fractions of that
 * length, and a time is wrapped into the cycle before its opacity is read. Durations or times that
 * cannot form a cycle leave the caret visible.
 */
#include "editor/theme/VeltoCaretBlinkTimeline.hpp"

#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace velto {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

TEST(VeltoCaretBlinkTimeline, StandardCycle) {
    VeltoCaretBlinkTimeline timeline(VeltoRhythm::standard);
    EXPECT_EQ(timeline.duration(), 1.0);
    EXPECT_EQ(timeline.normalizedKeyTimes(), (std::vector<double>{0, 0.5, 0.625, 0.875, 1}));
    struct Case {
        double time;
        double opacity;
    };
    // The fade-out runs from 0.5 to 0.625, so its middle, 0.5625, gives half opacity. A time of
    // -0.0625 wraps to 0.9375, the middle of the fade-in.
    const Case cases[] = {
        {0, 1},       {0.25, 1},      {0.5, 1} /* end of the visible phase */,
        {0.5625, 0.5}, {0.625, 0},    {0.75, 0},
        {0.875, 0} /* end of the hidden phase */, {0.9375, 0.5}, {1.25, 1} /* next cycle */,
        {-0.25, 0} /* runs backwards from the end */, {-0.0625, 0.5}, {1e9 + 0.75, 0},
        {infinity, 1}, {-infinity, 1}, {nan, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_DOUBLE_EQ(timeline.opacity(c.time), c.opacity);
    }
}

TEST(VeltoCaretBlinkTimeline, DurationsAreClampedToZero) {
    VeltoCaretBlinkTimeline timeline(-1, 0.125, nan, 0.125);
    // The comparison also needs the NaN to be replaced, since NaN does not equal itself.
    EXPECT_EQ(timeline, VeltoCaretBlinkTimeline(0, 0.125, 0, 0.125));
    EXPECT_EQ(timeline.onDuration(), 0);
    EXPECT_EQ(timeline.offDuration(), 0);

    VeltoRhythm rhythm;
    rhythm.caretBlinkFadeInDuration = -3;
    EXPECT_EQ(VeltoCaretBlinkTimeline(rhythm).fadeInDuration(), 0);
}

TEST(VeltoCaretBlinkTimeline, EmptyCycleIsAlwaysVisible) {
    // A length of zero cannot be divided by or wrapped into, so the key times fall back to 0 and
    // 1.
    VeltoCaretBlinkTimeline timeline(0, 0, 0, 0);
    EXPECT_EQ(timeline.duration(), 0);
    EXPECT_EQ(timeline.normalizedKeyTimes(), (std::vector<double>{0, 1}));
    for (double time : {0.0, 0.5, -2.0, 1e12, nan}) {
        EXPECT_EQ(timeline.opacity(time), 1) << time;
    }
    // An infinite duration has no cycle either.
    VeltoCaretBlinkTimeline endless(infinity, 0, 0, 0);
    EXPECT_EQ(endless.normalizedKeyTimes(), (std::vector<double>{0, 1}));
    EXPECT_EQ(endless.opacity(3), 1);
}

TEST(VeltoCaretBlinkTimeline, WithoutFadeInTheCaretReappearsAtOnce) {
    VeltoCaretBlinkTimeline timeline(0.5, 0.125, 0.25, 0);
    auto keys = timeline.normalizedKeyTimes();
    ASSERT_EQ(keys.size(), 5u);
    // The cycle lasts 0.5 + 0.125 + 0.25 = 0.875. With no fade-in the hidden phase ends at key
    // time 1, which therefore appears twice.
    EXPECT_DOUBLE_EQ(keys[1], 0.5 / 0.875);
    EXPECT_DOUBLE_EQ(keys[2], 0.625 / 0.875);
    EXPECT_EQ(keys[3], 1);
    EXPECT_EQ(keys[4], 1);
    EXPECT_EQ(timeline.opacity(0.87), 0);
    EXPECT_EQ(timeline.opacity(0.875), 1);
    EXPECT_EQ(timeline.opacity(0.9), 1);
}

} // namespace
} // namespace velto
