#pragma once

#include <vector>

#include "editor/theme/VeltoRhythm.hpp"

namespace velto {

// One blink cycle of the caret: visible, fading out, hidden, fading in.
// Durations are seconds, never negative once built. The caller supplies the
// time (seconds since the cycle started), so the timeline holds no clock.
class VeltoCaretBlinkTimeline {
public:
    // A negative or not-a-number duration is stored as 0.
    VeltoCaretBlinkTimeline(double onDuration, double fadeOutDuration, double offDuration, double fadeInDuration);
    explicit VeltoCaretBlinkTimeline(const VeltoRhythm& rhythm);

    double onDuration() const { return onDuration_; }
    double fadeOutDuration() const { return fadeOutDuration_; }
    double offDuration() const { return offDuration_; }
    double fadeInDuration() const { return fadeInDuration_; }

    // The length of one cycle.
    double duration() const;

    // Key times of the opacity curve 1, 1, 0, 0, 1 as fractions of the
    // cycle; 0 and 1 alone when the cycle has no finite positive length.
    std::vector<double> normalizedKeyTimes() const;

    // Opacity 0...1 at time `seconds`; times before 0 run the cycle
    // backwards from its end. 1 for a non-finite time or an empty cycle.
    double opacity(double seconds) const;

    friend bool operator==(const VeltoCaretBlinkTimeline&, const VeltoCaretBlinkTimeline&) = default;

private:
    double onDuration_;
    double fadeOutDuration_;
    double offDuration_;
    double fadeInDuration_;
};

} // namespace velto
