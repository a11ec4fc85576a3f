/*
 * Learns how much layout height a KiB of source takes and converts between bytes and height at
 * that rate. Samples feed a running average, from which the published rate is renewed only after a
 * large move; both estimates read the published rate, or one derived from the body line until
 * there is one. Call invalidate before observing under new metrics or a new width, or unlike
 * samples get averaged together.
 */
#include "editor/presentation/EditorHeightEstimate.hpp"

#include <bit>

namespace velto {

namespace {

constexpr int64_t kibibyte = 1024;

} // namespace

int64_t EditorHeightEstimate::quantized(int64_t rate) {
    if (rate <= 7) return rate;
    const int highest = std::bit_width(static_cast<uint64_t>(rate)) - 1;
    // For 1000 the highest bit is 9, so the low seven bits are cleared, leaving 896.
    return rate & ~((int64_t{1} << (highest - 2)) - 1);
}

void EditorHeightEstimate::invalidate(const StyleMetricsID& metrics, int32_t width) {
    if (validity_ == metrics && validWidth_ == width) return;
    validity_ = metrics;
    validWidth_ = width;
    sampleCount_ = 0;
    pointsPerKiB_ = 0;
    running_ = 0;
}

void EditorHeightEstimate::observe(uint64_t bytes, int64_t height) {
    if (bytes < static_cast<uint64_t>(kibibyte) || height < 1) return;
    const uint64_t scaled = static_cast<uint64_t>(height) * kibibyte;
    // Such a sample would round down to a rate of zero.
    if (scaled < bytes) return;
    const auto sample = static_cast<int64_t>(scaled / bytes);
    if (sampleCount_ == 0) {
        running_ = sample;
        pointsPerKiB_ = quantized(sample);
    } else {
        // The old average weighs three parts, the sample one. With an average of 1000, published
        // as 896, a sample of 2000 gives 1250, within 672 to 1344, so 896 stays; a second gives
        // 1437 and publishes 1280.
        const int64_t weighted = 3 * running_ + sample;
        running_ = weighted / 4;
        const int64_t published = pointsPerKiB_;
        if (running_ < (3 * published) / 4 || running_ > (3 * published) / 2) {
            pointsPerKiB_ = weighted < 4 ? 0 : quantized(running_);
        }
    }
    ++sampleCount_;
}

int64_t EditorHeightEstimate::estimatedHeight(uint64_t bytes, int64_t bodyLine) const {
    if (bytes == 0) return 0;
    int64_t rate = pointsPerKiB_;
    if (rate < 1) {
        if (bodyLine < 1) return 0;
        rate = initialBodyLinesPerKiB * bodyLine;
    }
    const auto wholeKiB = static_cast<int64_t>(bytes / kibibyte);
    const auto rest = static_cast<int64_t>(bytes % kibibyte);
    // At a rate of 896, 2560 bytes give 2 * 896 + 448 = 2240; estimatedOffset turns 2240 back into
    // 2560.
    return wholeKiB * rate + (rest * rate) / kibibyte;
}

uint64_t EditorHeightEstimate::estimatedOffset(int64_t height, int64_t bodyLine) const {
    const int64_t rate = pointsPerKiB_ >= 1 ? pointsPerKiB_ : initialBodyLinesPerKiB * bodyLine;
    if (rate < 1 || height < 1) return 0;
    const int64_t whole = height / rate;
    const int64_t rest = height - whole * rate;
    return static_cast<uint64_t>(whole) * kibibyte + static_cast<uint64_t>((rest * kibibyte) / rate);
}

} // namespace velto
