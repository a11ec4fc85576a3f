#pragma once

#include <memory>

#include "platform/dispatch/Scheduler.hpp"

namespace velto {

// The main queue: work for the main thread, posted from any thread.
// `standard()` runs on the Qt event loop of the QCoreApplication (queued
// calls on the application object, QTimer for delays; Qt timers also fire
// inside menus and modal dialogs). Tests build one over a ManualScheduler.
class MainQueue {
public:
    explicit MainQueue(std::shared_ptr<Scheduler> scheduler) : scheduler_(std::move(scheduler)) {}

    // The process's main queue over the Qt event loop.
    static MainQueue& standard();
    // The scheduler of `standard()`.
    static const std::shared_ptr<Scheduler>& qtScheduler();

    void async(Scheduler::Task task) const { scheduler_->schedule(0, std::move(task)); }
    Scheduler::TaskID asyncAfter(double seconds, Scheduler::Task task) const {
        return scheduler_->schedule(seconds, std::move(task));
    }
    bool isMainThread() const { return scheduler_->isMainThread(); }

    const std::shared_ptr<Scheduler>& scheduler() const { return scheduler_; }

private:
    std::shared_ptr<Scheduler> scheduler_;
};

} // namespace velto
