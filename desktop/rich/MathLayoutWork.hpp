#pragma once

#include <cstdint>

#include "markdown/rich/RichContentWorkGuard.hpp"

namespace velto {

// The admission and stop state of one math layout pass, shared by reference
// with every visit. Once stopped it stays stopped.
class MathLayoutWork {
public:
    static constexpr int64_t guardInterval = 64; // visits between asks of the guard

    explicit MathLayoutWork(RichContentWorkGuard guardState) : guardState_(std::move(guardState)) {}

    // Counts a visit and charges its scratch bytes: false (and stopped) when
    // already stopped, when the guard says stop on every 64th visit, or when
    // the bytes are negative or do not fit.
    bool visit(int64_t bytes);

    bool stopped() const { return stopped_; }
    int64_t visits() const { return visits_; }
    RichContentWorkGuard& guardState() { return guardState_; }
    void stop() { stopped_ = true; }

private:
    RichContentWorkGuard guardState_;
    bool stopped_ = false;
    int64_t visits_ = 0;
};

} // namespace velto
