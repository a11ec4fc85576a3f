#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace velto {

// Jobs that must not run once a state they use is being torn down. Until
// closed, each job handed over runs on the queue, in the order handed over.
// Once closed, no job starts: one handed over afterwards is dropped at once,
// one still waiting for its turn is dropped by `close`, on the closing
// thread, and `close` waits, up to a bound, for those running. Safe from any
// thread.
class WorkGate {
public:
    using Job = std::function<void()>;
    // Runs a runner of the gate on a worker thread.
    using Queue = std::function<void(Job runner)>;

    explicit WorkGate(Queue queue);
    WorkGate(const WorkGate&) = delete;
    WorkGate& operator=(const WorkGate&) = delete;

    // Hands `job` over; false, and the job dropped, once closed.
    bool start(Job job);
    // Closes, then waits up to `limit` for the running jobs: true when none
    // runs any more. Closing again only waits.
    bool close(std::chrono::milliseconds limit);
    bool isClosed() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    Queue queue_;
};

} // namespace velto
