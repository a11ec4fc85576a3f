/*
 * Keeps tasks in a map sorted by deadline and id, and moves its clock only in `advance()`. The
 * mutex guards the map and the clock but is never held while a task runs.
 */
#include "platform/dispatch/ManualScheduler.hpp"

#include <algorithm>

namespace velto {

ManualScheduler::ManualScheduler() : mainThread_(std::this_thread::get_id()) {}

Scheduler::TaskID ManualScheduler::schedule(double seconds, Task task) {
    std::lock_guard lock(mutex_);
    TaskID id = nextID_++;
    tasks_.emplace(std::pair(now_ + std::max(seconds, 0.0), id), std::move(task));
    return id;
}

void ManualScheduler::cancel(TaskID task) {
    std::lock_guard lock(mutex_);
    // The map is sorted by deadline first, so finding an id takes a full scan; an id already run
    // matches nothing.
    std::erase_if(tasks_, [&](const auto& entry) { return entry.first.second == task; });
}

void ManualScheduler::discardPending() {
    // Declared before the lock, so the tasks are destroyed after it is released and their
    // destructors may call the scheduler.
    decltype(tasks_) dropped;
    std::lock_guard lock(mutex_);
    dropped.swap(tasks_);
}

bool ManualScheduler::isMainThread() const { return std::this_thread::get_id() == mainThread_; }

void ManualScheduler::advance(double seconds) {
    double target = 0;
    {
        std::lock_guard lock(mutex_);
        target = now_ + std::max(seconds, 0.0);
    }
    while (true) {
        Task task;
        {
            std::lock_guard lock(mutex_);
            auto first = tasks_.begin();
            if (first == tasks_.end() || first->first.first > target) {
                now_ = target;
                return;
            }
            now_ = std::max(now_, first->first.first);
            task = std::move(first->second);
            tasks_.erase(first);
        }
        // Runs unlocked, so the task may schedule or cancel others.
        task();
    }
}

double ManualScheduler::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

std::size_t ManualScheduler::pendingCount() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

} // namespace velto
