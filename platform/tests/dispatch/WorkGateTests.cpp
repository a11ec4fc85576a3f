/*
 * Drives a WorkGate with runners that the test holds back and starts by hand, so that closing can
 * be caught at a chosen moment. An accepted start puts a runner into HeldRunners, and the test
 * decides when it gets a thread. HeldJob then keeps its job halfway through until released, and
 * with a job pinned there the tests check what close drops, what it waits for and for how long.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dispatch/WorkGate.hpp"

namespace velto {
namespace {

using namespace std::chrono_literals;

// The gate's runners, run when the test says, each on a thread of its own
// as a worker queue runs them.
struct HeldRunners {
    std::vector<WorkGate::Job> runners;
    WorkGate::Queue queue() {
        return [this](WorkGate::Job runner) { runners.push_back(std::move(runner)); };
    }
    std::thread runOnWorker(std::size_t index) { return std::thread(runners.at(index)); }
    void runRest(std::size_t from) {
        // Each thread is joined before the next one starts, so the jobs run one at a time in queue
        // order and may append to a plain vector without a lock.
        for (std::size_t index = from; index < runners.size(); ++index) runOnWorker(index).join();
    }
};

// A job that stays in the middle of its work until released.
struct HeldJob {
    std::promise<void> started;
    std::promise<void> release;
    // Must stay below `release`: members are initialised in the order of their declaration.
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> ended = false;
    WorkGate::Job job() {
        // Holds a pointer to this object, which must outlive the thread running the job. A second
        // run would throw, since `started` can be set only once.
        return [this] {
            started.set_value();
            released.wait();
            ended = true;
        };
    }
};

TEST(WorkGate, ClosingDropsTheWaitingJobsAtOnceAndWaitsForTheRunningOne) {
    HeldRunners held;
    WorkGate gate(held.queue());
    std::vector<std::string> ran;
    ASSERT_TRUE(gate.start([&] { ran.push_back("before"); }));
    held.runRest(0);
    EXPECT_EQ(ran, std::vector<std::string>{"before"});

    HeldJob running;
    ASSERT_TRUE(gate.start(running.job()));
    // Jobs waiting for their turn, with what they hold.
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> waitingHolds = token;
    ASSERT_TRUE(gate.start([&ran, token] { ran.push_back("waiting"); }));
    ASSERT_TRUE(gate.start([&ran, token] { ran.push_back("waiting too"); }));
    // From here only the two waiting jobs keep the value alive, so `waitingHolds` expires once
    // both are destroyed.
    token.reset();
    std::thread worker = held.runOnWorker(1);
    running.started.get_future().wait();

    std::atomic<bool> closeReturned = false;
    bool sawEnded = false;
    bool idle = false;
    std::thread closer([&] {
        idle = gate.close(20s);
        // Copied as soon as close returns, to show whether the job had ended by then and not
        // merely by the time of the checks.
        sawEnded = running.ended;
        closeReturned = true;
    });
    while (!gate.isClosed()) std::this_thread::yield();
    EXPECT_FALSE(closeReturned) << "waits for the running job";
    running.release.set_value();
    closer.join();
    worker.join();
    EXPECT_TRUE(idle);
    EXPECT_TRUE(sawEnded) << "the running job ended before close returned";
    EXPECT_TRUE(waitingHolds.expired()) << "the waiting jobs were dropped by close, on its thread";

    // Their runners' turns come: nothing runs.
    held.runRest(2);
    EXPECT_EQ(ran, std::vector<std::string>{"before"});

    // Handed over once closed: dropped at once, nothing queued.
    auto late = std::make_shared<int>(0);
    const std::weak_ptr<int> lateHolds = late;
    EXPECT_FALSE(gate.start([&ran, late] { ran.push_back("late"); }));
    late.reset();
    EXPECT_TRUE(lateHolds.expired());
    // Four runners: "before", the held job and the two waiting ones. The late start added none.
    EXPECT_EQ(held.runners.size(), 4u);
    EXPECT_TRUE(gate.close(0ms)) << "closing again only waits";
}

TEST(WorkGate, CloseWaitsNoLongerThanItsBound) {
    HeldRunners held;
    WorkGate gate(held.queue());
    HeldJob running;
    ASSERT_TRUE(gate.start(running.job()));
    std::thread worker = held.runOnWorker(0);
    running.started.get_future().wait();
    EXPECT_FALSE(gate.close(10ms)) << "still running";
    EXPECT_TRUE(gate.isClosed());
    running.release.set_value();
    worker.join();
    EXPECT_TRUE(gate.close(20s));
}

} // namespace
} // namespace velto
