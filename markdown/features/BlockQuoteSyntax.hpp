#pragma once

#include <cstdint>
#include <optional>

#include "markdown/base/ByteRange.hpp"
#include "markdown/source/ByteWindow.hpp"
#include "markdown/source/LineFacts.hpp"

// The '>' marker of block quote and callout lines.
namespace velto::BlockQuoteSyntax {

inline constexpr uint8_t marker = 0x3E; // '>'
inline constexpr int64_t maximumIndentColumns = 3;

struct MarkerMatch {
    ByteRange marker;         // the '>'
    uint64_t consumedTo = 0;  // after the '>' and the one space that follows it
    int64_t columnAfter = 0;  // where the quote's content begins

    friend constexpr bool operator==(MarkerMatch, MarkerMatch) = default;
};

// A tab after the '>' stays content; one of its columns stands for the
// optional space, so `columnAfter` is one more than the column after the '>'.
std::optional<MarkerMatch> markerMatch(const LineFacts& facts, const ByteWindow& window);

} // namespace velto::BlockQuoteSyntax
