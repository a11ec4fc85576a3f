#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "platform/dispatch/Scheduler.hpp"

namespace velto {

// Runs tasks on the thread of the QCoreApplication's event loop. A task
// posted before the application exists waits in Qt's queue for it.
class QtScheduler final : public Scheduler {
public:
    TaskID schedule(double seconds, Task task) override;
    void cancel(TaskID task) override;
    bool isMainThread() const override;

private:
    std::mutex mutex_;
    TaskID nextID_ = 1;
    std::map<TaskID, std::shared_ptr<std::atomic<bool>>> cancelled_;
    void forget(TaskID task);
};

} // namespace velto
