#pragma once

#include <cstdint>
#include <optional>

#include "editor/theme/StyleMetricsID.hpp"

namespace velto {

// The running rate of laid-out height per KiB of source, learned from the
// bands actually laid out, by which the height of text outside the band and
// the offset at a far scroll position are estimated. The published rate is
// sticky: it moves only when the running average leaves the band from three
// quarters to one and a half times it. Heights are 16.16 fixed-point points.
// One per canvas (or export), shared with the layouts made for it.
class EditorHeightEstimate {
public:
    // Until a rate exists, 1 KiB of source counts as this many body lines.
    static constexpr int64_t initialBodyLinesPerKiB = 16;

    EditorHeightEstimate() = default;

    // Drops what was learned when the metrics or the width differ from those
    // of the samples.
    void invalidate(const StyleMetricsID& metrics, int32_t width);

    // One sample: `height` laid out for `bytes` of source. Samples under
    // 1 KiB or under one unit per KiB are ignored.
    void observe(uint64_t bytes, int64_t height);

    int64_t estimatedHeight(uint64_t bytes, int64_t bodyLine) const;
    uint64_t estimatedOffset(int64_t height, int64_t bodyLine) const;

    int64_t pointsPerKiB() const { return pointsPerKiB_; }
    int64_t sampleCount() const { return sampleCount_; }
    int64_t running() const { return running_; }
    const std::optional<StyleMetricsID>& validity() const { return validity_; }
    int32_t validWidth() const { return validWidth_; }

    // `rate` with all but its three most significant bits cleared (rates up to 7 stay).
    static int64_t quantized(int64_t rate);

private:
    int64_t pointsPerKiB_ = 0;
    int64_t sampleCount_ = 0;
    int64_t running_ = 0;
    std::optional<StyleMetricsID> validity_;
    int32_t validWidth_ = 0;
};

} // namespace velto
