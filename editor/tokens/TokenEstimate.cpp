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

// The counted class of every byte, built once: a table lookup instead of a
// branch per byte, which random text would mispredict constantly.
enum ByteClass : uint8_t { other, high, bracket, parenthesis, quote, colon, semicolon, backtick, pipe, numberSign, classCount };

constexpr std::array<uint8_t, 256> byteClasses = [] {
    std::array<uint8_t, 256> classes{};
    for (std::size_t byte = 0x80; byte < classes.size(); ++byte) classes[byte] = high;
    for (const char byte : {'[', ']', '{', '}'}) classes[static_cast<uint8_t>(byte)] = bracket;
    classes['('] = classes[')'] = parenthesis;
    classes['"'] = quote;
    classes[':'] = colon;
    classes[';'] = semicolon;
    classes['`'] = backtick;
    classes['|'] = pipe;
    classes['#'] = numberSign;
    return classes;
}();

ByteCounts count(std::span<const uint8_t> sample) {
    // Four lanes of counters, so consecutive bytes do not wait on one another.
    std::array<std::array<uint64_t, classCount>, 4> lanes{};
    std::size_t index = 0;
    for (; index + 4 <= sample.size(); index += 4) {
        ++lanes[0][byteClasses[sample[index]]];
        ++lanes[1][byteClasses[sample[index + 1]]];
        ++lanes[2][byteClasses[sample[index + 2]]];
        ++lanes[3][byteClasses[sample[index + 3]]];
    }
    for (; index < sample.size(); ++index) ++lanes[0][byteClasses[sample[index]]];
    const auto total = [&lanes](ByteClass byteClass) {
        return lanes[0][byteClass] + lanes[1][byteClass] + lanes[2][byteClass] + lanes[3][byteClass];
    };
    ByteCounts counts;
    counts.high = total(high);
    counts.brackets = total(bracket);
    counts.parentheses = total(parenthesis);
    counts.quotes = total(quote);
    counts.colons = total(colon);
    counts.semicolons = total(semicolon);
    counts.backticks = total(backtick);
    counts.pipes = total(pipe);
    counts.numberSigns = total(numberSign);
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
