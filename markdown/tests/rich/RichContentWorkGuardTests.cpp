/*
 * Checks the two budgets of a work guard, running time and scratch bytes, along with its
 * cancellation callback. Apart from the last test, time comes from a ManualClock, so deadlines are
 * hit to the nanosecond without sleeping. A test makes the guard first and moves the clock
 * afterwards; the guard sees the move because its clock function reads the same counter.
 */
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "markdown/rich/RichContentWorkGuard.hpp"

namespace velto {
namespace {

using namespace std::chrono_literals;
using Seconds = std::chrono::duration<double>;

// A clock the test moves by hand.
struct ManualClock {
    // Nanoseconds, starting at one second. The counter is shared, so functions handed out earlier
    // see later moves.
    std::shared_ptr<uint64_t> now = std::make_shared<uint64_t>(1'000'000'000);
    MonotonicClock clock() const {
        // Captures the pointer by value, which keeps the counter alive even if the function
        // outlives this ManualClock.
        return [now = now] { return *now; };
    }
    void advance(std::chrono::nanoseconds by) { *now += static_cast<uint64_t>(by.count()); }
};

// Rules out cancellation, leaving time as the only reason to stop.
bool never() { return false; }

TEST(RichContentWorkGuard, StopsExactlyAtTheDeadline) {
    ManualClock time;
    RichContentWorkGuard guard(0, 100, 2s, never, time.clock());
    EXPECT_FALSE(guard.shouldStop());
    // The clock starts at 1,000,000,000, so a 2 s limit ends at 3,000,000,000. One nanosecond
    // earlier the guard still runs; at that exact reading it stops.
    time.advance(2s - 1ns);
    EXPECT_FALSE(guard.shouldStop());
    time.advance(1ns);
    EXPECT_TRUE(guard.shouldStop());
    time.advance(1h);
    EXPECT_TRUE(guard.shouldStop());
}

TEST(RichContentWorkGuard, DegenerateTimeLimits) {
    struct Row {
        const char* label;
        Seconds timeLimit;
        bool stopsAtOnce;
    };
    // The clock is not moved, so the limit alone decides. NaN compares false with everything and
    // has to land on the stopping side. 1e30 seconds is far more than 64 bits of nanoseconds can
    // hold, and must act as a distant deadline instead of wrapping into a past one.
    const Row rows[] = {
        {"negative", Seconds(-1), true},
        {"zero", Seconds(0), true},
        {"not a number", Seconds(std::numeric_limits<double>::quiet_NaN()), true},
        {"fraction of a second", Seconds(0.25), false},
        {"infinite", Seconds(std::numeric_limits<double>::infinity()), false},
        {"beyond the clock's range", Seconds(1e30), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        ManualClock time;
        RichContentWorkGuard guard(0, 0, row.timeLimit, never, time.clock());
        EXPECT_EQ(guard.shouldStop(), row.stopsAtOnce);
    }
}

TEST(RichContentWorkGuard, CancellationIsAskedFirstAndWinsBeforeTheDeadline) {
    ManualClock time;
    int asked = 0;
    bool cancelled = false;
    // Captures by reference, so the changes to cancelled below reach the guard.
    RichContentWorkGuard guard(0, 0, 10s, [&] { ++asked; return cancelled; }, time.clock());
    EXPECT_FALSE(guard.shouldStop());
    cancelled = true;
    EXPECT_TRUE(guard.shouldStop()) << "cancelled long before the deadline";
    cancelled = false;
    // The callback says no again, and 20 s have passed of a 10 s limit.
    time.advance(20s);
    int before = asked;
    EXPECT_TRUE(guard.shouldStop());
    EXPECT_EQ(asked, before + 1) << "the callback is asked even past the deadline";

    // The clock already stands 20 s past its start, yet this 10 s limit has not run out: it counts
    // from the guard's own creation. A null callback means nothing can cancel.
    RichContentWorkGuard withoutCallback(0, 0, 10s, nullptr, time.clock());
    EXPECT_FALSE(withoutCallback.shouldStop());
}

TEST(RichContentWorkGuard, ScratchReservations) {
    ManualClock time;
    RichContentWorkGuard guard(40, 100, 1s, never, time.clock());
    struct Step {
        const char* label;
        int64_t bytes;
        bool granted;
        int64_t totalAfter;
    };
    // The steps run in order on one guard, so each total builds on the last: 40 + 60 fills the 100
    // exactly. A refused step leaves the total unchanged, and a negative amount is refused, not
    // taken as giving bytes back.
    const Step steps[] = {
        {"zero while under the limit", 0, true, 40},
        {"exactly the remainder", 60, true, 100},
        {"one more", 1, false, 100},
        {"zero at the limit", 0, true, 100},
        {"negative", -1, false, 100},
        {"most negative", std::numeric_limits<int64_t>::min(), false, 100},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        EXPECT_EQ(guard.reserveScratch(step.bytes), step.granted);
        EXPECT_EQ(guard.scratchBytes(), step.totalAfter);
    }
    EXPECT_EQ(guard.scratchLimit(), 100);
}

TEST(RichContentWorkGuard, ScratchEdgesAtCreation) {
    ManualClock time;
    // The starting total is not cut down to the limit. At 150 of 100 even a zero reservation
    // fails, while zero at exactly 100 of 100 was granted above.
    RichContentWorkGuard over(150, 100, 1s, never, time.clock());
    EXPECT_FALSE(over.reserveScratch(0)) << "already over the limit";
    EXPECT_FALSE(over.reserveScratch(1));
    EXPECT_EQ(over.scratchBytes(), 150);

    // Both negatives count as 0, so zero bytes still fit and one byte does not.
    RichContentWorkGuard negative(-5, -5, 1s, never, time.clock());
    EXPECT_EQ(negative.scratchBytes(), 0);
    EXPECT_EQ(negative.scratchLimit(), 0);
    EXPECT_TRUE(negative.reserveScratch(0));
    EXPECT_FALSE(negative.reserveScratch(1));

    const int64_t most = std::numeric_limits<int64_t>::max();
    // Adding the first request to 10 would overflow int64_t. It must be refused with the total
    // still at 10, so that the exact remainder fits afterwards.
    RichContentWorkGuard huge(10, most, 1s, never, time.clock());
    EXPECT_FALSE(huge.reserveScratch(most)) << "no overflow past the limit";
    EXPECT_TRUE(huge.reserveScratch(most - 10));
    EXPECT_EQ(huge.scratchBytes(), most);
}

TEST(RichContentWorkGuard, DefaultClockKeepsCounting) {
    MonotonicClock boot = bootTimeClock();
    uint64_t first = boot();
    EXPECT_GT(first, 0u);
    // Not strictly greater, because two quick readings may be equal.
    EXPECT_GE(boot(), first);
    MonotonicClock raw = rawMonotonicClock();
    uint64_t rawFirst = raw();
    EXPECT_GE(raw(), rawFirst);

    // Without a clock argument the guard uses real time; 60 s leaves ample room on a slow machine,
    // and -1 s needs no waiting.
    RichContentWorkGuard guard(0, 0, 60s, never);
    EXPECT_FALSE(guard.shouldStop());
    RichContentWorkGuard late(0, 0, -1s, never);
    EXPECT_TRUE(late.shouldStop());
}

} // namespace
} // namespace velto
