/*
 * Exercises a table that counts owned resources against limits. A reservation is admitted in full
 * or refused without changing the table, a release lowers the current count but not the peak, and
 * snapshot() reports both. One test walks through single-threaded steps, the other lets eight
 * threads compete for one limit.
 */
#include "desktop/shell/VeltoOwnedCounters.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace velto {
namespace {

using Resource = VeltoOwnedResource;
using Counts = VeltoOwnedCounterTable::Counts;

TEST(VeltoOwnedCounters, ReservationsAreAllOrNothingAgainstTheCallersLimit) {
    const Resource jobs = Resource::pendingJobs;
    // The steps run in order on one table, so each row expects the state left by the rows before
    // it. Releases use neither limit nor admitted.
    const struct Step {
        const char* name;
        enum { reserve, release } operation;
        int64_t amount;
        // Passed with each reservation, so it may differ from step to step. With 100 held and a
        // limit of 50, reserving 0 succeeds but reserving 1 is refused.
        int64_t limit;
        bool admitted;
        Counts current;
        Counts peak;
    } steps[] = {
        {"0 under 0 creates both entries", Step::reserve, 0, 0, true, {{jobs, 0}}, {{jobs, 0}}},
        {"negative limit", Step::reserve, 5, -1, false, {{jobs, 0}}, {{jobs, 0}}},
        {"negative amount", Step::reserve, -5, 10, false, {{jobs, 0}}, {{jobs, 0}}},
        {"up to the limit", Step::reserve, 100, 100, true, {{jobs, 100}}, {{jobs, 100}}},
        {"one past it", Step::reserve, 1, 100, false, {{jobs, 100}}, {{jobs, 100}}},
        {"0 under a lower limit", Step::reserve, 0, 50, true, {{jobs, 100}}, {{jobs, 100}}},
        {"1 under a lower limit", Step::reserve, 1, 50, false, {{jobs, 100}}, {{jobs, 100}}},
        {"1 under a higher limit", Step::reserve, 1, 150, true, {{jobs, 101}}, {{jobs, 101}}},
        {"release keeps the peak", Step::release, 81, 0, true, {{jobs, 20}}, {{jobs, 101}}},
        {"negative release ignored", Step::release, -5, 0, true, {{jobs, 20}}, {{jobs, 101}}},
        {"release clamps at 0", Step::release, 30, 0, true, {{jobs, 0}}, {{jobs, 101}}},
    };
    VeltoOwnedCounterTable table;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.operation == Step::reserve) {
            EXPECT_EQ(table.reserve(step.amount, jobs, step.limit), step.admitted);
        } else {
            table.release(step.amount, jobs);
        }
        const auto snapshot = table.snapshot();
        // Compares the whole map, so an entry for any other resource would fail too. After the
        // peak of 101, releasing 81 leaves 20, and releasing 30 more stops at 0 instead of -10.
        EXPECT_EQ(snapshot.current, step.current);
        EXPECT_EQ(snapshot.peak, step.peak);
    }

    // Releasing what was never reserved writes a count of 0 and no peak.
    VeltoOwnedCounterTable fresh;
    fresh.reserve(-1, Resource::mathNodes, 10);
    EXPECT_TRUE(fresh.snapshot().current.empty()) << "a refused reservation leaves no entry";
    fresh.release(10, Resource::mathNodes);
    EXPECT_EQ(fresh.snapshot().current, (Counts{{Resource::mathNodes, 0}}));
    EXPECT_TRUE(fresh.snapshot().peak.empty());
    // After reserving 30 and releasing 20: current 10, peak 30.
    fresh.reserve(30, Resource::diagramNodes, 64);
    fresh.release(20, Resource::diagramNodes);
    EXPECT_EQ(fresh.snapshot().current.at(Resource::diagramNodes), 10);
    EXPECT_EQ(fresh.snapshot().peak.at(Resource::diagramNodes), 30);
}

// The threads ask for 8 * 1000 * 3 = 24000 against a limit of 3000, and nothing is released.
// Exactly 1000 reservations fit, so checking the limit and adding the amount must be one atomic
// step, or two threads could both take the last place.
TEST(VeltoOwnedCounters, ConcurrentReservationsNeverPassTheLimit) {
    VeltoOwnedCounterTable table;
    std::vector<std::thread> threads;
    std::atomic<int> admitted{0};
    for (int thread = 0; thread < 8; ++thread) {
        threads.emplace_back([&] {
            for (int round = 0; round < 1000; ++round)
                if (table.reserve(3, Resource::decodedImageBytes, 3000)) ++admitted;
        });
    }
    // The joins come before the counts are read, so each reservation has finished by then.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(admitted.load(), 1000);
    EXPECT_EQ(table.snapshot().peak.at(Resource::decodedImageBytes), 3000);
}

} // namespace
} // namespace velto
