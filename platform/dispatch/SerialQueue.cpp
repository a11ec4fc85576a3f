/*
 * Runs queued tasks one at a time on a dedicated thread. Direct and delayed tasks alike enter
 * through `State::push`, and `run` takes them from the front. The worker holds the state strongly
 * and a delayed task holds it weakly, so a pending delay does not keep a destroyed queue's state
 * alive. Destruction sets `stopping`, after which pushes are refused, and joins the worker.
 */
#include "platform/dispatch/SerialQueue.hpp"

#include <pthread.h>

#include <cassert>
#include <semaphore>

#include "platform/dispatch/MainQueue.hpp"

namespace velto {

struct SerialQueue::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Scheduler::Task> tasks;
    bool stopping = false;

    // False once the queue is being destroyed: the task is dropped.
    bool push(Scheduler::Task task) {
        {
            std::lock_guard lock(mutex);
            if (stopping) {
                return false;
            }
            tasks.push_back(std::move(task));
        }
        wake.notify_one();
        return true;
    }
};

SerialQueue::SerialQueue(std::string name, std::shared_ptr<Scheduler> scheduler)
    : name_(std::move(name)),
      scheduler_(scheduler ? std::move(scheduler) : MainQueue::qtScheduler()),
      state_(std::make_shared<State>()) {
    // Linux refuses thread names longer than 15 bytes, so a 20-byte name loses its first 5.
    std::string systemName = name_.size() > 15 ? name_.substr(name_.size() - 15) : name_;
    worker_ = std::thread([state = state_, systemName] {
        ::pthread_setname_np(::pthread_self(), systemName.c_str());
        run(state);
    });
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_one();
    worker_.join();
}

void SerialQueue::run(const std::shared_ptr<State>& state) {
    while (true) {
        Scheduler::Task task;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return state->stopping || !state->tasks.empty(); });
            // An empty deque here means that `stopping` ended the wait. While tasks remain, the
            // worker keeps running them.
            if (state->tasks.empty()) {
                return;
            }
            task = std::move(state->tasks.front());
            state->tasks.pop_front();
        }
        // Runs with the mutex released, so the task itself can queue more work.
        task();
    }
}

void SerialQueue::async(Scheduler::Task task) { state_->push(std::move(task)); }

std::expected<void, SerialQueueError> SerialQueue::sync(Scheduler::Task task) {
    if (isCurrent()) {
        assert(!"SerialQueue::sync called from the queue's own thread");
        return std::unexpected(SerialQueueError::calledFromOwnThread);
    }
    std::binary_semaphore done(0);
    state_->push([&] {
        task();
        done.release();
    });
    done.acquire();
    return {};
}

void SerialQueue::asyncAfter(double seconds, Scheduler::Task task) {
    std::weak_ptr<State> weak = state_;
    bool waits = scheduler_->waitsForDueWork();
    scheduler_->schedule(seconds, [weak, waits, task = std::move(task)]() mutable {
        auto state = weak.lock();
        if (!state) {
            return;
        }
        if (!waits) {
            state->push(std::move(task));
            return;
        }
        std::binary_semaphore done(0);
        bool queued = state->push([&] {
            task();
            done.release();
        });
        // Gives up the strong reference before blocking, so this closure does not keep the state
        // alive during the wait.
        state.reset();
        // A refused push never releases the semaphore, so there is nothing to wait for.
        if (queued) {
            done.acquire();
        }
    });
}

std::string message(SerialQueueError error) {
    switch (error) {
    case SerialQueueError::calledFromOwnThread:
        return "A queue cannot wait for work on its own thread.";
    }
    return "A queue cannot wait for work on its own thread.";
}

} // namespace velto
