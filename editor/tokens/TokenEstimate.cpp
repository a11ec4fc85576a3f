/*
 * Estimates a document's token cost from bytes alone. detect tallies punctuation and non-ASCII
 * bytes of a sample through a lookup table, then tests their shares in a fixed order where the
 * first match wins. The resulting profile goes back in through the caller: tokens divides a byte
 * count by the rate of profile and model, and describe turns that number into short text. No state
 * is kept between calls.
 */
#include "editor/tokens/TokenEstimate.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace velto {

namespace {

// The byte classes detection counts; every other byte counts for nothing.
enum ByteClass : uint8_t {
    // Must stay first: entries the table below leaves at zero mean this class.
    other,
    high, // 0x80 and above: every byte of a non-ASCII character
    bracket,
    parenthesis,
    quote,
    colon,
    semicolon,
    backtick,
    pipe,
    numberSign,
    classCount,
};

// Backtick count from which code-like punctuation reads as Markdown.
constexpr uint64_t fencedBackticks = 6;

// 2^64, the first double no unsigned 64-bit count can hold.
constexpr double countCeiling = 18446744073709551616.0;

// The first loop counts in int because a uint8_t could never reach 256 and end it.
constexpr std::array<uint8_t, 256> byteClasses = [] {
    std::array<uint8_t, 256> classes{};
    for (int byte = 0x80; byte < 256; ++byte) classes[byte] = high;
    for (uint8_t byte : {'[', ']', '{', '}'}) classes[byte] = bracket;
    classes['('] = classes[')'] = parenthesis;
    classes['"'] = quote;
    classes[':'] = colon;
    classes[';'] = semicolon;
    classes['`'] = backtick;
    classes['|'] = pipe;
    classes['#'] = numberSign;
    return classes;
}();

using ByteCounts = std::array<uint64_t, classCount>;

// Four interleaved tallies, so that runs of one class do not wait on the
// same counter.
ByteCounts count(std::span<const uint8_t> sample) {
    std::array<std::array<uint32_t, classCount>, 4> lanes{};
    std::size_t index = 0;
    const std::size_t size = sample.size();
    ByteCounts counts{};
    while (index < size) {
        // uint32_t tallies cannot overflow within one block.
        const std::size_t blockEnd = index + std::min<std::size_t>(size - index, std::size_t{1} << 30);
        for (; index + 4 <= blockEnd; index += 4) {
            ++lanes[0][byteClasses[sample[index]]];
            ++lanes[1][byteClasses[sample[index + 1]]];
            ++lanes[2][byteClasses[sample[index + 2]]];
            ++lanes[3][byteClasses[sample[index + 3]]];
        }
        // Takes the up to three bytes left when the length is no multiple of four.
        for (; index < blockEnd; ++index) ++lanes[0][byteClasses[sample[index]]];
        // Folds the lanes into the 64-bit totals and clears them; without the clearing, the next
        // block would add this one again.
        for (auto& lane : lanes) {
            for (std::size_t kind = 0; kind < classCount; ++kind) counts[kind] += lane[kind];
            lane.fill(0);
        }
    }
    return counts;
}

// The 32 characters suffice because abbreviate passes at most 2^64 / 1e12, about 18446744.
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
    const auto share = [&](ByteClass kind) { return static_cast<double>(counts[kind]) / length; };
    // An absolute count, not a share: one opening and one closing fence of three backticks reach
    // it in a sample of any length.
    const bool fenced = counts[backtick] >= fencedBackticks;

    if (share(high) > 0.15) {
        return TokenContentProfile::cjk;
    }
    // Tested before the code rule, whose bracket share would otherwise claim most JSON: {"a":1}
    // has 2 brackets, 2 quotes and 1 colon in 7 bytes and passes here.
    if (share(bracket) > 0.01 && share(quote) > 0.02 && share(colon) > 0.005) {
        return TokenContentProfile::json;
    }
    if (share(parenthesis) + share(semicolon) + share(bracket) > 0.03) {
        return fenced ? TokenContentProfile::markdown : TokenContentProfile::code;
    }
    if (fenced || share(pipe) > 0.005 || share(numberSign) > 0.002 || share(bracket) > 0.004) {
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
    // 1000 bytes of code for Claude: 2.8 * 0.9 = 2.52 bytes per token, 396.8 rounded to 397. Two
    // bytes of prose for GPT-4 give 0.45 and so 0.
    const double rounded = std::round(static_cast<double>(bytes) / bytesPerToken(model, profile));
    if (!std::isfinite(rounded) || rounded <= 0) {
        return 0;
    }
    // Casting a double of 2^64 or more to uint64_t is undefined, so this must precede the cast.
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
    // Largest first, since the loop stops at the first threshold not above the count.
    static constexpr std::array<Threshold, 4> thresholds{
        {{1e12, 'T'}, {1e9, 'B'}, {1e6, 'M'}, {1e3, 'K'}}};
    const double v = static_cast<double>(count);
    for (const Threshold& threshold : thresholds) {
        if (threshold.value <= v) {
            const double q = v / threshold.value;
            // Rounds before formatting because to_chars settles exact ties to even: 12500 gives
            // 12.5 and so "13K", not "12K".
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
