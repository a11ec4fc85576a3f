#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "markdown/base/Hash.hpp"

namespace velto {

// A range of UTF-16 code units, as location and length (where text meets the
// UI toolkit and the code highlighter).
struct Utf16Range {
    uint64_t location = 0;
    uint64_t length = 0;

    constexpr uint64_t end() const { return location + length; }
    constexpr bool isEmpty() const { return length == 0; }
    constexpr bool contains(uint64_t index) const { return index >= location && index - location < length; }

    friend constexpr bool operator==(Utf16Range, Utf16Range) = default;
};

} // namespace velto

template <>
struct std::hash<velto::Utf16Range> {
    std::size_t operator()(velto::Utf16Range range) const noexcept {
        return velto::hashValues(range.location, range.length);
    }
};
