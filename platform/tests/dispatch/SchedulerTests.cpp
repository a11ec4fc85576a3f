/*
 * Tests the scheduling pieces: the manual clock, one-shot timers, serial queues, the Qt main queue
 * and the global pools. Where a ManualScheduler is used, time moves by advance and the order of
 * work is exact. Serial queues run on real threads, so results are read after the queue is
 * destroyed, after a sync or after an advance. The Qt tests have to pump the event loop
 * themselves, since work for the main queue runs only while events are processed.
 */
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "platform/dispatch/GlobalQueues.hpp"
#include "platform/dispatch/MainQueue.hpp"
#include "platform/dispatch/ManualScheduler.hpp"
#include "platform/dispatch/OneShotTimer.hpp"
#include "platform/dispatch/SerialQueue.hpp"

namespace velto {
namespace {

TEST(ManualScheduler, RunsDueWorkInDeadlineOrderWithTiesInPostOrder) {
    auto scheduler = std::make_shared<ManualScheduler>();
    std::vector<std::string> ran;
    scheduler->schedule(2, [&] { ran.push_back("b@2"); });
    scheduler->schedule(1, [&] { ran.push_back("a@1"); });
    scheduler->schedule(2, [&] { ran.push_back("c@2"); });
    scheduler->schedule(0, [&] {
        ran.push_back("now");
        // Scheduled while advancing: runs within this advance when due.
        scheduler->schedule(1.5, [&] { ran.push_back("d@1.5"); });
        scheduler->schedule(5, [&] { ran.push_back("e@5"); });
    });
    auto cancelled = scheduler->schedule(1, [&] { ran.push_back("cancelled"); });
    scheduler->cancel(cancelled);

    scheduler->advance(2);
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "a@1", "d@1.5", "b@2", "c@2"}));
    EXPECT_DOUBLE_EQ(scheduler->now(), 2);
    EXPECT_EQ(scheduler->pendingCount(), 1u);
    // The clock reaches 4.999, just short of the work due at 5.
    scheduler->advance(2.999);
    EXPECT_EQ(ran.size(), 5u);
    scheduler->advance(0.001);
    EXPECT_EQ(ran.back(), "e@5");
}

TEST(OneShotTimer, FiresOncePerArmingAndNeverAfterCancelRearmOrDestruction) {
    auto scheduler = std::make_shared<ManualScheduler>();
    int fired = 0;
    {
        OneShotTimer timer(scheduler, [&] { ++fired; });
        timer.arm(1);
        EXPECT_TRUE(timer.isArmed());
        scheduler->advance(0.5);
        timer.arm(1);  // re-armed: due at 1.5
        // At 1.4 the first deadline of 1 has passed, so a count of 0 shows that arming again
        // replaced it.
        scheduler->advance(0.9);
        EXPECT_EQ(fired, 0);
        scheduler->advance(0.1);
        EXPECT_EQ(fired, 1);
        EXPECT_FALSE(timer.isArmed());
        scheduler->advance(10);
        EXPECT_EQ(fired, 1);

        timer.arm(1);
        timer.cancel();
        scheduler->advance(2);
        EXPECT_EQ(fired, 1);

        // Re-armed from its own action.
        int chained = 0;
        // The action refers to its own timer, which works because it runs after construction is
        // complete. It fires at 1, 2 and 3, all within one advance, and then no longer arms
        // itself.
        OneShotTimer again(scheduler, [&] {
            if (++chained < 3) {
                again.arm(1);
            }
        });
        again.arm(1);
        scheduler->advance(10);
        EXPECT_EQ(chained, 3);

        // Left armed on purpose: the destructor has to withdraw the work, or the action would run
        // for a timer that is gone.
        timer.arm(1);
    }
    scheduler->advance(5);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(scheduler->pendingCount(), 0u);
}

TEST(SerialQueue, RunsTasksInOrderOnOneNamedThreadAndDrainsOnDestruction) {
    std::vector<int> order;
    std::thread::id worker;
    std::string systemName;
    {
        SerialQueue queue("com.tessarwick.velto.registration");
        EXPECT_EQ(queue.name(), "com.tessarwick.velto.registration");
        for (int index = 0; index < 100; ++index) {
            // The tasks use the test's locals by reference. The queue's scope ends first and its
            // destructor runs what is left, so the locals outlive the tasks and can be read
            // afterwards without a lock.
            queue.async([&, index] {
                if (index == 0) {
                    worker = std::this_thread::get_id();
                    char name[16] = {};
                    pthread_getname_np(pthread_self(), name, sizeof name);
                    systemName = name;
                    // Holds the worker back so that tasks pile up and the destructor has something
                    // to drain.
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                EXPECT_EQ(std::this_thread::get_id(), worker);
                order.push_back(index);
            });
        }
    }
    ASSERT_EQ(order.size(), 100u);
    for (int index = 0; index < 100; ++index) {
        EXPECT_EQ(order[index], index);
    }
    EXPECT_NE(worker, std::this_thread::get_id());
    // Linux allows a thread name 15 characters and a terminator, so the queue's name is cut to its
    // last 15.
    EXPECT_EQ(systemName, "to.registration");
}

TEST(SerialQueue, SyncWaitsAndIsRefusedFromItsOwnThread) {
    SerialQueue queue("sync");
    int value = 0;
    queue.async([&] { value = 1; });
    // Gives 10 only if the earlier task has run first; the other order would end at 1.
    ASSERT_TRUE(queue.sync([&] { value *= 10; }).has_value());
    EXPECT_EQ(value, 10);
#ifdef NDEBUG
    // A sync from the queue's own thread would wait for itself. With NDEBUG it comes back as an
    // error; otherwise it ends the program, which the death test below expects.
    std::expected<void, SerialQueueError> inner;
    ASSERT_TRUE(queue.sync([&] { inner = queue.sync([] {}); }).has_value());
    ASSERT_FALSE(inner.has_value());
    EXPECT_EQ(inner.error(), SerialQueueError::calledFromOwnThread);
#else
    // The worker thread does not survive a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(queue.sync([&] { (void)queue.sync([] {}); }), "own thread");
#endif
}

TEST(SerialQueue, DelayedTasksFollowTheManualClock) {
    auto scheduler = std::make_shared<ManualScheduler>();
    std::vector<int> order;
    SerialQueue queue("delayed", scheduler);
    queue.asyncAfter(0.5, [&] { order.push_back(2); });
    queue.asyncAfter(0.2, [&] { order.push_back(1); });
    scheduler->advance(0.4);
    // Read straight after the advance, so this relies on the due task having finished on the
    // queue's thread by then.
    EXPECT_EQ(order, std::vector<int>{1});
    scheduler->advance(0.1);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));

    std::atomic<bool> ran = false;
    {
        SerialQueue dropped("dropped", scheduler);
        // Unlike tasks already queued, a delayed one is not run when its queue is destroyed, nor
        // when its time comes later.
        dropped.asyncAfter(1, [&] { ran = true; });
    }
    scheduler->advance(2);
    EXPECT_FALSE(ran);
}

class QtMainQueue : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // QCoreApplication keeps references to argc and argv, so they must live as long as it
        // does. An instance that already exists is reused, because a process may have only one.
        static int argc = 1;
        static char name[] = "tests";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr) {
            application = new QCoreApplication(argc, argv);
        }
    }
    static inline QCoreApplication* application = nullptr;

    // Processes events until `done` or a generous bound passes.
    static void runUntil(const std::function<bool()>& done) {
        QElapsedTimer elapsed;
        elapsed.start();
        // After five seconds the loop gives up, so work that never arrives fails the caller's
        // check and does not hang the run.
        while (!done() && elapsed.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }
};

TEST_F(QtMainQueue, AsyncFromAnyThreadRunsOnTheMainThreadInOrder) {
    MainQueue& main = MainQueue::standard();
    EXPECT_TRUE(main.isMainThread());
    std::vector<int> order;
    std::atomic<bool> offMain = false;
    std::thread poster([&] {
        offMain = !main.isMainThread();
        for (int index = 0; index < 3; ++index) {
            main.async([&, index] {
                EXPECT_TRUE(main.isMainThread());
                order.push_back(index);
            });
        }
    });
    // All three tasks are posted before events are pumped, so they wait in the main queue. `order`
    // is touched on the main thread alone and needs no lock.
    poster.join();
    EXPECT_TRUE(offMain);
    runUntil([&] { return order.size() == 3; });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST_F(QtMainQueue, TimersFireOnTheEventLoopAndNotAfterCancel) {
    int fired = 0;
    int cancelledFired = 0;
    OneShotTimer timer(MainQueue::qtScheduler(), [&] { ++fired; });
    OneShotTimer cancelled(MainQueue::qtScheduler(), [&] { ++cancelledFired; });
    timer.arm(0.01);
    cancelled.arm(0.005);
    cancelled.cancel();
    bool after = false;
    // Due later than both timers, so once it has run the cancelled one has had its chance to fire.
    // Waiting for `fired` alone would not show that.
    MainQueue::standard().asyncAfter(0.05, [&] { after = true; });
    runUntil([&] { return after; });
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(cancelledFired, 0);
}

TEST_F(QtMainQueue, GlobalQueuesRunWorkAtTheirPriorities) {
    EXPECT_EQ(GlobalQueues::utility().threadPriority(), QThread::LowPriority);
    std::atomic<int> ran = 0;
    GlobalQueues::utility().start([&] { ++ran; });
    GlobalQueues::userInitiated().start([&] { ++ran; });
    // The work refers to `ran`, so both pools must finish before the test returns. The count is
    // atomic because the two tasks may run at once.
    GlobalQueues::utility().waitForDone(5000);
    GlobalQueues::userInitiated().waitForDone(5000);
    EXPECT_EQ(ran, 2);
}

} // namespace
} // namespace velto
