#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "platform/dispatch/Scheduler.hpp"

namespace velto {

// Runs tasks on the thread of the QCoreApplication's event loop, delays
// through QTimer. Without a QCoreApplication nothing could run them, so tasks
// are dropped: every program creates its application object first.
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
