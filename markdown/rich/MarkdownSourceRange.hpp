#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>

#include <nlohmann/json_fwd.hpp>

#include "markdown/base/Hash.hpp"
#include "markdown/syntax/DecodingError.hpp"

namespace velto {

// A stretch of a formula's or diagram's own text, in UTF-8 bytes from the
// start of that text (not of the document).
struct MarkdownSourceRange {
    int64_t location = 0;
    int64_t length = 0;

    constexpr MarkdownSourceRange() = default;
    // A negative argument is taken as 0.
    constexpr MarkdownSourceRange(int64_t location, int64_t length)
        : location(location < 0 ? 0 : location), length(length < 0 ? 0 : length) {}

    static const MarkdownSourceRange zero;

    // location + length, or the largest value when the sum overflows.
    constexpr int64_t end() const {
        int64_t sum = 0;
        if (__builtin_add_overflow(location, length, &sum)) {
            return std::numeric_limits<int64_t>::max();
        }
        return sum;
    }

    // Keyed form with the required integer keys "location" and "length";
    // decoding stores both numbers as read.
    nlohmann::json toJson() const;
    static std::expected<MarkdownSourceRange, DecodingError> fromJson(const nlohmann::json& json);

    friend constexpr bool operator==(MarkdownSourceRange, MarkdownSourceRange) = default;
};

inline constexpr MarkdownSourceRange MarkdownSourceRange::zero{0, 0};

} // namespace velto

template <>
struct std::hash<velto::MarkdownSourceRange> {
    std::size_t operator()(velto::MarkdownSourceRange range) const noexcept {
        return velto::hashValues(range.location, range.length);
    }
};
