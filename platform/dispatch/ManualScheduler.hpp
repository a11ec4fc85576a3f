#pragma once

#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/dispatch/Scheduler.hpp"

namespace velto {

// A virtual clock for tests. `advance(seconds)` runs every task due by the
// new time on the calling thread, in deadline order and, for equal
// deadlines, in the order they were scheduled; tasks scheduled while it runs
// are run too when they fall due within the advance. The "main thread" is
// the thread that created the scheduler.
class ManualScheduler final : public Scheduler {
public:
    ManualScheduler();

    TaskID schedule(double seconds, Task task) override;
    void cancel(TaskID task) override;
    bool isMainThread() const override;
    bool waitsForDueWork() const override { return true; }

    void advance(double seconds);
    // Runs the work that is due now (as advance(0)).
    void runDue() { advance(0); }
    double now() const;
    std::size_t pendingCount() const;
    // Drops every held task unrun: what a test leaves behind, whose tasks may
    // hold the scheduler itself.
    void discardPending();

private:
    mutable std::mutex mutex_;
    double now_ = 0;
    TaskID nextID_ = 1;
    // (deadline, id) → task; ids grow, so ties run in scheduling order.
    std::map<std::pair<double, TaskID>, Task> tasks_;
    std::thread::id mainThread_;
};

} // namespace velto
