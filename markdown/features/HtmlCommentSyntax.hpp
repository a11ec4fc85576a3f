#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "markdown/features/ClosingScanMemo.hpp"

namespace velto::HtmlCommentSyntax {

inline constexpr std::array<uint8_t, 4> open{'<', '!', '-', '-'};
inline constexpr std::array<uint8_t, 3> close{'-', '-', '>'};
inline constexpr int64_t maximumIndentColumns = 3;
// Where the search for "-->" starts, from the "<!--": the closing dashes may
// be the opening's own, so "<!-->" and "<!--->" are whole comments.
inline constexpr uint64_t closeSearchOffset = 2;

// Whether the four bytes from `at` fit before `to` and are "<!--".
template <typename ByteReader>
bool opensComment(uint64_t at, uint64_t to, ByteReader&& byte) {
    if (at > to || to - at < open.size()) {
        return false;
    }
    for (std::size_t index = 0; index < open.size(); ++index) {
        if (byte(at + index) != open[index]) {
            return false;
        }
    }
    return true;
}

// The offset just after the first "-->" lying within from..<to. `memo`
// carries what earlier searches in the same segment found.
template <typename ByteReader>
std::optional<uint64_t> closeEnd(uint64_t from, uint64_t to, ByteReader&& byte, ClosingScanMemo& memo) {
    if (!memo.covers(from, to)) {
        uint64_t stop = to;
        bool found = false;
        for (uint64_t c = from; c < to && to - c >= close.size(); ++c) {
            if (byte(c) == '-' && byte(c + 1) == '-' && byte(c + 2) == '>') {
                stop = c;
                found = true;
                break;
            }
        }
        memo.record(from, to, stop, found);
    }
    if (!memo.found) {
        return std::nullopt;
    }
    return memo.stop + close.size();
}

template <typename ByteReader>
std::optional<uint64_t> closeEnd(uint64_t from, uint64_t to, ByteReader&& byte) {
    ClosingScanMemo memo;
    return closeEnd(from, to, byte, memo);
}

} // namespace velto::HtmlCommentSyntax
