/*
 * Fixes the deadline once, at construction, and afterwards keeps time and memory apart: a refused
 * reservation does not make shouldStop true.
 */
#include "markdown/rich/RichContentWorkGuard.hpp"

#include <algorithm>
#include <utility>

namespace velto {

RichContentWorkGuard::RichContentWorkGuard(int64_t initialScratchBytes, int64_t scratchLimit,
                                           std::chrono::duration<double> timeLimit,
                                           std::function<bool()> cancellation, MonotonicClock clock)
    : clock_(clock ? std::move(clock) : bootTimeClock()),
      cancellation_(std::move(cancellation)),
      scratchBytes_(std::max<int64_t>(initialScratchBytes, 0)),
      scratchLimit_(std::max<int64_t>(scratchLimit, 0)) {
    // Reads the member, since the `clock` parameter may already have been moved from.
    deadline_ = saturatingAdvance(clock_(), saturatingNanoseconds(timeLimit.count()));
}

bool RichContentWorkGuard::shouldStop() const {
    if (cancellation_ && cancellation_()) {
        return true;
    }
    return clock_() >= deadline_;
}

bool RichContentWorkGuard::reserveScratch(int64_t bytes) {
    // Comparing with the remainder avoids overflowing the sum: with limit 100 and count 70, 30
    // fits and 31 does not.
    if (bytes < 0 || scratchBytes_ > scratchLimit_ || bytes > scratchLimit_ - scratchBytes_) {
        return false;
    }
    scratchBytes_ += bytes;
    return true;
}

} // namespace velto
