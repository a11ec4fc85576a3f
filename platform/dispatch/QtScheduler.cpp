/*
 * Posts tasks to the application's event loop and tracks each pending one by a shared cancel flag.
 * `schedule` files the flag under a fresh identifier, the posted closure holds the same flag, and
 * `cancel` sets it, so nothing has to be taken back out of Qt's queue. The mutex guards the map
 * and is not held while a task runs.
 */
#include "platform/dispatch/QtScheduler.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <cmath>

namespace velto {

Scheduler::TaskID QtScheduler::schedule(double seconds, Task task) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    TaskID id = 0;
    {
        std::lock_guard lock(mutex_);
        id = nextID_++;
        cancelled_.emplace(id, flag);
    }
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        forget(id);
        return id;
    }
    auto run = [this, id, flag, task = std::move(task)] {
        // The entry goes before the task runs, so a task that cancels its own identifier finds
        // nothing.
        forget(id);
        if (!flag->load()) {
            task();
        }
    };
    if (seconds <= 0) {
        QMetaObject::invokeMethod(application, std::move(run), Qt::QueuedConnection);
    } else {
        // Rounds up so the delay is not cut short: 0.0101 seconds gives 11 ms. The cap keeps the
        // cast within int.
        auto milliseconds = static_cast<int>(std::min(std::ceil(seconds * 1000.0), 2147483647.0));
        // The timer is started on the application's thread, since the calling thread may have no
        // Qt event loop to drive it.
        QMetaObject::invokeMethod(
            application,
            [application, milliseconds, run = std::move(run)]() mutable {
                QTimer::singleShot(milliseconds, Qt::PreciseTimer, application, std::move(run));
            },
            Qt::QueuedConnection);
    }
    return id;
}

void QtScheduler::cancel(TaskID task) {
    std::lock_guard lock(mutex_);
    if (auto found = cancelled_.find(task); found != cancelled_.end()) {
        found->second->store(true);
        cancelled_.erase(found);
    }
}

void QtScheduler::forget(TaskID task) {
    std::lock_guard lock(mutex_);
    cancelled_.erase(task);
}

bool QtScheduler::isMainThread() const {
    QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

} // namespace velto
