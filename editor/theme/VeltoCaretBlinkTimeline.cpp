/*
 * Maps a time to the caret's opacity by reducing it to a phase of one cycle and then subtracting
 * the stages one after another. The key times describe the same curve as fractions of the cycle.
 */
#include "editor/theme/VeltoCaretBlinkTimeline.hpp"

#include <algorithm>
#include <cmath>

namespace velto {

namespace {

// NaN fails the comparison and so becomes 0 as well.
double nonNegative(double value) { return value >= 0 ? value : 0; }

} // namespace

VeltoCaretBlinkTimeline::VeltoCaretBlinkTimeline(double onDuration, double fadeOutDuration, double offDuration,
                                                 double fadeInDuration)
    : onDuration_(nonNegative(onDuration)), fadeOutDuration_(nonNegative(fadeOutDuration)),
      offDuration_(nonNegative(offDuration)), fadeInDuration_(nonNegative(fadeInDuration)) {}

VeltoCaretBlinkTimeline::VeltoCaretBlinkTimeline(const VeltoRhythm& rhythm)
    : VeltoCaretBlinkTimeline(rhythm.caretBlinkOnDuration, rhythm.caretBlinkFadeOutDuration,
                              rhythm.caretBlinkOffDuration, rhythm.caretBlinkFadeInDuration) {}

double VeltoCaretBlinkTimeline::duration() const {
    return ((onDuration_ + fadeOutDuration_) + offDuration_) + fadeInDuration_;
}

std::vector<double> VeltoCaretBlinkTimeline::normalizedKeyTimes() const {
    double total = duration();
    if (!(total > 0) || !std::isfinite(total)) {
        return {0.0, 1.0};
    }
    // Durations of 2, 1, 1 and 1 give 0, 0.4, 0.6, 0.8 and 1.
    return {0.0, onDuration_ / total, (onDuration_ + fadeOutDuration_) / total,
            (onDuration_ + fadeOutDuration_ + offDuration_) / total, 1.0};
}

double VeltoCaretBlinkTimeline::opacity(double seconds) const {
    double total = duration();
    if (!std::isfinite(seconds) || !std::isfinite(total) || !(total > 0)) {
        return 1;
    }
    // The remainder takes the sign of the time, so a negative one is moved up by a cycle. With
    // durations 2, 1, 1 and 1, time -2.5 becomes phase 2.5, halfway through the fade-out, with
    // opacity 0.5.
    double remainder = std::fmod(seconds, total);
    double phase = remainder >= 0 ? remainder : remainder + total;
    if (phase <= onDuration_) {
        return 1;
    }
    double intoFade = phase - onDuration_;
    // The strict comparison also keeps a zero fade-out from being divided by.
    if (intoFade < fadeOutDuration_) {
        return 1 - intoFade / fadeOutDuration_;
    }
    double intoOff = intoFade - fadeOutDuration_;
    if (intoOff <= offDuration_) {
        return 0;
    }
    // Rounding in the sums can lead here without a fade-in, where the division below would be by
    // zero.
    if (fadeInDuration_ <= 0) {
        return 1;
    }
    return std::clamp((intoOff - offDuration_) / fadeInDuration_, 0.0, 1.0);
}

} // namespace velto
