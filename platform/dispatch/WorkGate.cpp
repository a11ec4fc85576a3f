#include "platform/dispatch/WorkGate.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace velto {

struct WorkGate::State {
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<Job> waiting; // handed over, not started: one runner each on the queue
    int running = 0;
    bool closed = false;

    // A runner's turn: the first job waiting, unless closed meanwhile.
    void runNext() {
        Job job;
        {
            const std::lock_guard lock(mutex);
            if (closed || waiting.empty()) return;
            job = std::move(waiting.front());
            waiting.pop_front();
            ++running;
        }
        job();
        job = nullptr; // what it holds goes before it counts as ended
        const std::lock_guard lock(mutex);
        if (--running == 0) idle.notify_all();
    }
};

WorkGate::WorkGate(Queue queue) : state_(std::make_shared<State>()), queue_(std::move(queue)) {}

bool WorkGate::start(Job job) {
    {
        const std::lock_guard lock(state_->mutex);
        if (state_->closed) return false;
        state_->waiting.push_back(std::move(job));
    }
    queue_([state = state_] { state->runNext(); });
    return true;
}

bool WorkGate::close(std::chrono::milliseconds limit) {
    std::deque<Job> dropped;
    std::unique_lock lock(state_->mutex);
    state_->closed = true;
    dropped.swap(state_->waiting);
    lock.unlock();
    dropped.clear(); // here, not on a worker once the state is gone
    lock.lock();
    return state_->idle.wait_for(lock, limit, [this] { return state_->running == 0; });
}

bool WorkGate::isClosed() const {
    const std::lock_guard lock(state_->mutex);
    return state_->closed;
}

} // namespace velto
