#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "markdown/base/Clock.hpp"

namespace velto {

// The budget of one math or Mermaid job: a deadline on a monotonic clock
// that keeps counting during sleep, a cancellation callback and a scratch
// memory count that only grows. Owned by one job; nothing here throws.
class RichContentWorkGuard {
public:
    // The deadline is the clock's now advanced by `timeLimit` (a negative or
    // NaN limit counts as zero, so the deadline is now). Negative scratch
    // counts are taken as 0. An empty cancellation callback never cancels.
    RichContentWorkGuard(int64_t initialScratchBytes, int64_t scratchLimit, std::chrono::duration<double> timeLimit,
                         std::function<bool()> cancellation, MonotonicClock clock = bootTimeClock());

    // True when the cancellation callback (asked first) says so, or when the
    // clock's now is at or past the deadline.
    bool shouldStop() const;

    // Adds `bytes` to the scratch count and answers true, or answers false
    // and changes nothing when `bytes` is negative, when the count already
    // exceeds the limit, or when `bytes` is more than what remains.
    bool reserveScratch(int64_t bytes);

    int64_t scratchBytes() const { return scratchBytes_; }
    int64_t scratchLimit() const { return scratchLimit_; }
    uint64_t deadline() const { return deadline_; } // nanoseconds on `clock()`
    const MonotonicClock& clock() const { return clock_; }

private:
    MonotonicClock clock_;
    uint64_t deadline_ = 0;
    std::function<bool()> cancellation_;
    int64_t scratchBytes_ = 0;
    int64_t scratchLimit_ = 0;
};

} // namespace velto
