#include "editor/tokens/TokenEstimate.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace velto {

namespace {

struct ByteCounts {
    uint64_t high = 0;
    uint64_t brackets = 0;
    uint64_t parentheses = 0;
    uint64_t quotes = 0;
    uint64_t colons = 0;
    uint64_t semicolons = 0;
    uint64_t backticks = 0;
    uint64_t pipes = 0;
    uint64_t numberSigns = 0;
};

// Backtick count from which code-like punctuation reads as Markdown.
constexpr uint64_t fencedBackticks = 6;

// 2^64, the first double no unsigned 64-bit count can hold.
constexpr double countCeiling = 18446744073709551616.0;

ByteCounts count(std::span<const uint8_t> sample) {
    ByteCounts counts;
    for (const uint8_t byte : sample) {
        if (byte >= 0x80) {
            ++counts.high;
            continue;
        }
        switch (byte) {
        case '[': case ']': case '{': case '}': ++counts.brackets; break;
        case '(': case ')': ++counts.parentheses; break;
        case '"': ++counts.quotes; break;
        case ':': ++counts.colons; break;
        case ';': ++counts.semicolons; break;
        case '`': ++counts.backticks; break;
        case '|': ++counts.pipes; break;
        case '#': ++counts.numberSigns; break;
        default: break;
        }
    }
    return counts;
}

std::string fixed(double value, int precision) {
    std::array<char, 32> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, precision);
    return std::string(buffer.data(), result.ptr);
}

} // namespace

TokenContentProfile TokenEstimate::detect(std::span<const uint8_t> sample) {
    if (sample.empty()) {
        return TokenContentProfile::prose;
    }
    const ByteCounts counts = count(sample);
    const double length = static_cast<double>(sample.size());
    const auto share = [length](uint64_t n) { return static_cast<double>(n) / length; };

    if (share(counts.high) > 0.15) {
        return TokenContentProfile::cjk;
    }
    if (share(counts.brackets) > 0.01 && share(counts.quotes) > 0.02 && share(counts.colons) > 0.005) {
        return TokenContentProfile::json;
    }
    if (share(counts.parentheses) + share(counts.semicolons) + share(counts.brackets) > 0.03) {
        return counts.backticks >= fencedBackticks ? TokenContentProfile::markdown : TokenContentProfile::code;
    }
    if (counts.backticks >= fencedBackticks || share(counts.pipes) > 0.005 || share(counts.numberSigns) > 0.002 ||
        share(counts.brackets) > 0.004) {
        return TokenContentProfile::markdown;
    }
    return TokenContentProfile::prose;
}

double TokenEstimate::bytesPerToken(TokenEstimatorModel model, TokenContentProfile profile) {
    return velto::bytesPerToken(profile) * factor(model);
}

uint64_t TokenEstimate::tokens(uint64_t bytes, TokenEstimatorModel model, TokenContentProfile profile) {
    if (bytes == 0) {
        return 0;
    }
    const double rounded = std::round(static_cast<double>(bytes) / bytesPerToken(model, profile));
    if (!std::isfinite(rounded) || rounded <= 0) {
        return 0;
    }
    if (rounded >= countCeiling) {
        return std::numeric_limits<uint64_t>::max();
    }
    return static_cast<uint64_t>(rounded);
}

std::string TokenEstimate::abbreviate(uint64_t count) {
    struct Threshold {
        double value;
        char suffix;
    };
    static constexpr std::array<Threshold, 4> thresholds{
        {{1e12, 'T'}, {1e9, 'B'}, {1e6, 'M'}, {1e3, 'K'}}};
    const double v = static_cast<double>(count);
    for (const Threshold& threshold : thresholds) {
        if (threshold.value <= v) {
            const double q = v / threshold.value;
            std::string text = q < 10 ? fixed(q, 1) : fixed(std::round(q), 0);
            text.push_back(threshold.suffix);
            return text;
        }
    }
    return std::to_string(count);
}

std::string TokenEstimate::describe(uint64_t bytes, TokenEstimatorModel model, TokenContentProfile profile) {
    return "~" + abbreviate(tokens(bytes, model, profile)) + " tokens";
}

} // namespace velto
