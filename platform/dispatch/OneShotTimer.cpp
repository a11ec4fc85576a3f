#include "platform/dispatch/OneShotTimer.hpp"

namespace velto {

OneShotTimer::OneShotTimer(std::shared_ptr<Scheduler> scheduler, Scheduler::Task action)
    : scheduler_(std::move(scheduler)), action_(std::move(action)) {}

OneShotTimer::~OneShotTimer() { cancel(); }

void OneShotTimer::arm(double seconds) {
    cancel();
    // The scheduler drops the task when cancelled, so `this` is alive when it runs.
    pending_ = scheduler_->schedule(seconds, [this] {
        pending_.reset();
        action_();
    });
}

void OneShotTimer::cancel() {
    if (pending_) {
        scheduler_->cancel(*pending_);
        pending_.reset();
    }
}

} // namespace velto
