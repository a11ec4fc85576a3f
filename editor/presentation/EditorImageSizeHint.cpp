/*
 * Reads a decimal number at the start of the bytes, after optional spaces, as a size in points and
 * returns it in 16.16 fixed point. Zero, a missing digit or a percent sign right after the digits
 * read gives nothing; other trailing text is ignored.
 */
#include "editor/presentation/EditorImageSizeHint.hpp"

#include <algorithm>

namespace velto {

std::optional<int32_t> EditorImageSizeHint::points(std::span<const uint8_t> bytes) {
    constexpr std::size_t maximumDigits = 6;
    constexpr int64_t unitsPerPoint = 65536;
    std::size_t at = 0;
    while (at < bytes.size() && bytes[at] == ' ') ++at;
    if (at >= bytes.size() || bytes[at] < '0' || bytes[at] > '9') return std::nullopt;
    int64_t number = 0;
    std::size_t digits = 0;
    while (at < bytes.size() && digits < maximumDigits && bytes[at] >= '0' && bytes[at] <= '9') {
        number = number * 10 + (bytes[at] - '0');
        ++at;
        ++digits;
    }
    if (number == 0) return std::nullopt;
    if (at < bytes.size() && bytes[at] == '%') return std::nullopt;
    // From 32768 points on, the product exceeds 32 bits signed and is held at the maximum.
    return static_cast<int32_t>(std::min<int64_t>(number * unitsPerPoint, INT32_MAX));
}

} // namespace velto
