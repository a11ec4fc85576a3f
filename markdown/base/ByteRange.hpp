#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "markdown/base/Hash.hpp"

namespace velto {

// A half-open range of unsigned 64-bit byte offsets [lowerBound, upperBound).
// Invariant: lowerBound <= upperBound. Constructors do not check it; callers
// that build ranges from outside input use `ByteRange::checked`.
struct ByteRange {
    uint64_t lowerBound = 0;
    uint64_t upperBound = 0;

    constexpr ByteRange() = default;
    constexpr ByteRange(uint64_t lower, uint64_t upper) : lowerBound(lower), upperBound(upper) {}

    static constexpr ByteRange empty(uint64_t at) { return {at, at}; }

    constexpr uint64_t count() const { return upperBound - lowerBound; }
    constexpr bool isEmpty() const { return lowerBound == upperBound; }
    constexpr bool contains(uint64_t offset) const { return offset >= lowerBound && offset < upperBound; }
    constexpr bool contains(ByteRange other) const {
        return other.lowerBound >= lowerBound && other.upperBound <= upperBound;
    }
    constexpr bool overlaps(ByteRange other) const {
        return !isEmpty() && !other.isEmpty() && lowerBound < other.upperBound &&
               other.lowerBound < upperBound;
    }

    // Both bounds clamped to `limit` (min(lower, limit)..<min(upper, limit)).
    constexpr ByteRange clamped(uint64_t limit) const {
        return {std::min(lowerBound, limit), std::min(upperBound, limit)};
    }
    // Both bounds clamped into `bounds`.
    constexpr ByteRange clamped(ByteRange bounds) const {
        uint64_t lower = std::clamp(lowerBound, bounds.lowerBound, bounds.upperBound);
        uint64_t upper = std::clamp(upperBound, bounds.lowerBound, bounds.upperBound);
        return {lower, std::max(lower, upper)};
    }

    friend constexpr bool operator==(ByteRange, ByteRange) = default;
};

} // namespace velto

template <>
struct std::hash<velto::ByteRange> {
    std::size_t operator()(velto::ByteRange range) const noexcept {
        return velto::hashValues(range.lowerBound, range.upperBound);
    }
};
