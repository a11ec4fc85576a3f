#pragma once

#include <cstdint>
#include <limits>
#include <optional>

namespace velto::LiveEditArithmetic {

// Overflow-checked offset arithmetic of the live-edit engine: every helper
// answers nothing when the result leaves the range of its type or an offset
// would become negative.

// offset + delta as an offset.
constexpr std::optional<uint64_t> moved(uint64_t offset, int64_t delta) {
    uint64_t result = 0;
    if (delta >= 0) {
        if (__builtin_add_overflow(offset, static_cast<uint64_t>(delta), &result)) return std::nullopt;
    } else {
        const uint64_t magnitude = static_cast<uint64_t>(-(delta + 1)) + 1;
        if (magnitude > offset) return std::nullopt;
        result = offset - magnitude;
    }
    return result;
}

// a + b for signed sums of size changes.
constexpr std::optional<int64_t> sum(int64_t a, int64_t b) {
    int64_t result = 0;
    if (__builtin_add_overflow(a, b, &result)) return std::nullopt;
    return result;
}

// a + b for offsets and lengths.
constexpr std::optional<uint64_t> sum(uint64_t a, uint64_t b) {
    uint64_t result = 0;
    if (__builtin_add_overflow(a, b, &result)) return std::nullopt;
    return result;
}

// newLength - oldLength as a signed size change.
constexpr std::optional<int64_t> sizeChange(uint64_t newLength, uint64_t oldLength) {
    int64_t result = 0;
    if (__builtin_sub_overflow(newLength, oldLength, &result)) return std::nullopt;
    return result;
}

// Adds newLength - oldLength to a running sum of size changes; false (and
// the sum unchanged) on overflow.
constexpr bool addSizeChange(int64_t& total, uint64_t newLength, uint64_t oldLength) {
    const auto change = sizeChange(newLength, oldLength);
    const auto next = change ? sum(total, *change) : std::nullopt;
    if (!next) return false;
    total = *next;
    return true;
}

} // namespace velto::LiveEditArithmetic
