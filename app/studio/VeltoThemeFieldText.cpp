/*
 * Turns theme field values into the text shown in edit boxes and reads typed text back. The
 * reading functions accept text only as a whole, so trailing characters give none and the caller
 * can refuse the entry without a partial value. The formatters produce a normal form that the
 * readers accept, which lets a field's text be rewritten after each accepted edit.
 */
#include "app/studio/VeltoThemeFieldText.hpp"

#include "markdown/base/DecimalText.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace velto::VeltoThemeFieldText {

namespace {

// Rounds a component to a byte: 0.5 becomes 127.5 and then 128. The negated test also catches NaN,
// which would otherwise reach the cast to int, where it is undefined.
int channel(double component) {
    double scaled = std::round(component * 255.0);
    if (!(scaled >= 0)) {
        return 0;
    }
    return static_cast<int>(std::min(scaled, 255.0));
}

bool isBlank(char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

} // namespace

std::string formattedNumber(double value, bool integer) {
    if (integer) {
        // Rounding comes first because to_chars with no decimals takes an exact tie to the even
        // digit: 2.5 would print as 2, not 3.
        double rounded = std::round(value);
        char buffer[32];
        auto written = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, 0);
        return std::string(buffer, written.ptr);
    }
    return trimmedDecimalText(value, 4);
}

std::string hexText(const VeltoThemeColorToken& color) {
    char buffer[16];
    // Alpha is compared as a byte, so 0.999, which rounds to 255, still gives the six-digit form.
    int alpha = channel(color.alpha);
    if (alpha == 255) {
        std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", channel(color.red), channel(color.green),
                      channel(color.blue));
    } else {
        std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X%02X", channel(color.red), channel(color.green),
                      channel(color.blue), alpha);
    }
    return buffer;
}

std::optional<VeltoThemeColorToken> colorToken(std::string_view hex) {
    while (!hex.empty() && isBlank(hex.front())) {
        hex.remove_prefix(1);
    }
    while (!hex.empty() && isBlank(hex.back())) {
        hex.remove_suffix(1);
    }
    // Blanks are already gone here and are not trimmed again, so "# FF8000" keeps its inner blank
    // and is refused.
    while (!hex.empty() && hex.front() == '#') {
        hex.remove_prefix(1);
    }
    while (!hex.empty() && hex.back() == '#') {
        hex.remove_suffix(1);
    }
    // Eight digits fill exactly 32 bits, so the parse below cannot overflow. The cast keeps a
    // negative char out of isxdigit, where it is undefined.
    if ((hex.size() != 6 && hex.size() != 8) || !std::ranges::all_of(hex, [](char byte) { return std::isxdigit(static_cast<unsigned char>(byte)) != 0; })) {
        return std::nullopt;
    }
    uint32_t value = 0;
    auto read = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
    if (read.ec != std::errc() || read.ptr != hex.data() + hex.size()) {
        return std::nullopt;
    }
    if (hex.size() == 6) {
        return VeltoThemeColorToken::fromRGB(value, 1.0);
    }
    // Red is the highest byte and alpha the lowest: "#FF000080" has alpha 128 / 255, about 0.502.
    return VeltoThemeColorToken{((value >> 24) & 0xFF) / 255.0, ((value >> 16) & 0xFF) / 255.0,
                                ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0};
}

std::optional<double> number(std::string_view text) {
    // from_chars takes no leading "+", so it is removed here. A second sign is refused, or "+-5"
    // would read as -5.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-') || text.starts_with('+')) {
            return std::nullopt;
        }
    }
    if (text.empty()) {
        return std::nullopt;
    }
    double value = 0;
    auto read = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (read.ec == std::errc::result_out_of_range && read.ptr == text.data() + text.size()) {
        return text.starts_with('-') ? -HUGE_VAL : HUGE_VAL;
    }
    if (read.ec != std::errc() || read.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<int64_t> integer(std::string_view text) {
    std::string_view digits = text;
    if (digits.starts_with('+') || digits.starts_with('-')) {
        digits.remove_prefix(1);
    }
    if (digits.empty() || !std::ranges::all_of(digits, [](char byte) { return byte >= '0' && byte <= '9'; })) {
        return std::nullopt;
    }
    int64_t value = 0;
    bool negative = text.starts_with('-');
    // The minus stays in the parsed text so that the lowest 64-bit value, whose magnitude has no
    // positive counterpart, can be read. A plus is dropped because from_chars refuses it.
    std::string signedDigits = (negative ? "-" : "") + std::string(digits);
    auto read = std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
    if (read.ec != std::errc() || read.ptr != signedDigits.data() + signedDigits.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace velto::VeltoThemeFieldText
