#pragma once

#include <cstdint>
#include <functional>

namespace velto {

// Where main-thread work and delayed work run. The Qt implementation posts
// to the application's event loop; the manual one keeps a virtual clock
// that tests advance, so timers and delayed tasks run without sleeping.
class Scheduler {
public:
    using Task = std::function<void()>;
    using TaskID = uint64_t;

    virtual ~Scheduler() = default;

    // Runs `task` once, on the main thread, no earlier than `seconds` from
    // now (0 or less: as soon as possible, after work already posted). Safe
    // from any thread. Returns an identifier for `cancel`.
    virtual TaskID schedule(double seconds, Task task) = 0;
    // Drops a task that has not started; does nothing otherwise.
    virtual void cancel(TaskID task) = 0;
    // Whether the caller runs on the main thread.
    virtual bool isMainThread() const = 0;
    // True for the manual clock: work handed to other threads when due is
    // waited for before `advance` returns, so tests see its effects.
    virtual bool waitsForDueWork() const { return false; }
};

} // namespace velto
