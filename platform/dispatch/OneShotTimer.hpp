#pragma once

#include <memory>
#include <optional>

#include "platform/dispatch/Scheduler.hpp"

namespace velto {

// A timer armed, re-armed and cancelled by its owner on the main thread. It
// fires once per arming, on the main thread, and never after it is cancelled,
// re-armed or destroyed.
class OneShotTimer {
public:
    OneShotTimer(std::shared_ptr<Scheduler> scheduler, Scheduler::Task action);
    ~OneShotTimer();
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;

    // Fires `seconds` from now; an armed timer is re-armed.
    void arm(double seconds);
    void cancel();
    bool isArmed() const { return pending_.has_value(); }

private:
    std::shared_ptr<Scheduler> scheduler_;
    Scheduler::Task action_;
    std::optional<Scheduler::TaskID> pending_;
};

} // namespace velto
