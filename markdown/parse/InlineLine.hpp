#pragma once

#include <cstdint>
#include <functional>

#include "markdown/base/ByteRange.hpp"
#include "markdown/base/Hash.hpp"

namespace velto {

// One line of inline content handed to the inline engine: the line's inline
// text and where the line ends (the next line's start for a leaf spanning
// lines, the end of the text for single-line content).
struct InlineLine {
    ByteRange content;
    uint64_t terminatedAt = 0;

    friend constexpr bool operator==(InlineLine, InlineLine) = default;
};

} // namespace velto

template <>
struct std::hash<velto::InlineLine> {
    std::size_t operator()(velto::InlineLine line) const noexcept {
        return velto::hashValues(line.content, line.terminatedAt);
    }
};
