#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/dispatch/Scheduler.hpp"

namespace velto {

enum class SerialQueueError : uint8_t {
    // `sync` called from the queue's own thread, which would wait forever.
    calledFromOwnThread = 0,
};

// One worker thread running tasks in the order they were queued.
//
// `asyncAfter` queues a task when its delay has passed on the scheduler's
// clock; with the manual clock of tests, advancing the clock waits until the
// queue has run the due task. Destruction runs what is already queued, drops
// delayed tasks not yet due, then joins. The thread's system name is the last
// 15 bytes of `name`; the full name is kept for diagnostics.
class SerialQueue {
public:
    explicit SerialQueue(std::string name, std::shared_ptr<Scheduler> scheduler = nullptr);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(Scheduler::Task task);
    // Runs `task` on the queue and waits for it. Refused from the queue's own
    // thread (and asserted in debug builds).
    std::expected<void, SerialQueueError> sync(Scheduler::Task task);
    void asyncAfter(double seconds, Scheduler::Task task);

    bool isCurrent() const { return std::this_thread::get_id() == worker_.get_id(); }
    const std::string& name() const { return name_; }

private:
    struct State;
    std::string name_;
    std::shared_ptr<Scheduler> scheduler_;
    std::shared_ptr<State> state_;
    std::thread worker_;

    static void run(const std::shared_ptr<State>& state);
};

// The message for a refused `sync`.
std::string message(SerialQueueError error);

} // namespace velto
