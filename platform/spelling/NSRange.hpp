#pragma once

#include <cstdint>
#include <limits>

namespace velto {

// A range of UTF-16 code units.
inline constexpr int64_t NSNotFound = std::numeric_limits<int64_t>::max();

struct NSRange {
    int64_t location = 0;
    int64_t length = 0;

    constexpr int64_t end() const { return location + length; }
    friend constexpr bool operator==(NSRange, NSRange) = default;
};

} // namespace velto
