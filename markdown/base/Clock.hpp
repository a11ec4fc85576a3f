#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <limits>

namespace velto {

// A monotonic clock: each call gives the current instant in nanoseconds.
// Objects that read a clock take one at construction (defaulting to a real
// clock below), so tests can inject their own; there is no global clock.
using MonotonicClock = std::function<uint64_t()>;

namespace ClockDetail {

inline uint64_t nanosecondsOf(clockid_t clock) {
    timespec now{};
    if (clock_gettime(clock, &now) != 0) {
        return 0;
    }
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000ull + static_cast<uint64_t>(now.tv_nsec);
}

} // namespace ClockDetail

// Monotonic clock that keeps counting while the machine sleeps.
inline MonotonicClock bootTimeClock() {
    return [] { return ClockDetail::nanosecondsOf(CLOCK_BOOTTIME); };
}

// Monotonic clock that is never adjusted (and stops during sleep).
inline MonotonicClock rawMonotonicClock() {
    return [] { return ClockDetail::nanosecondsOf(CLOCK_MONOTONIC_RAW); };
}

// Seconds as whole nanoseconds: zero for negative, zero and NaN durations,
// saturating at the largest count for durations too long to represent.
inline uint64_t saturatingNanoseconds(double seconds) {
    if (!(seconds > 0)) {
        return 0;
    }
    double nanoseconds = seconds * 1e9;
    if (nanoseconds >= 18446744073709551616.0) { // 2^64
        return std::numeric_limits<uint64_t>::max();
    }
    return static_cast<uint64_t>(nanoseconds);
}

// `instant` advanced by `nanoseconds`, saturating at the largest instant.
constexpr uint64_t saturatingAdvance(uint64_t instant, uint64_t nanoseconds) {
    uint64_t sum = instant + nanoseconds;
    return sum < instant ? std::numeric_limits<uint64_t>::max() : sum;
}

} // namespace velto
