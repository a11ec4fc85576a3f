#pragma once

#include <cstdint>
#include <optional>

#include "markdown/base/ByteRange.hpp"
#include "markdown/source/ByteWindow.hpp"
#include "markdown/source/LineFacts.hpp"
#include "markdown/syntax/CalloutKind.hpp"

// The first line of a callout: a quote line whose content starts with a kind
// marker "[!NOTE]" (any letter case) and an optional title.
namespace velto::CalloutSyntax {

inline constexpr uint8_t openBracket = 0x5B;  // '['
inline constexpr uint8_t bang = 0x21;         // '!'
inline constexpr uint8_t closeBracket = 0x5D; // ']'

// Letters read of a kind word; longer words are no kind.
inline constexpr uint64_t maximumKindLetters = 10;

struct Match {
    CalloutKind kind = CalloutKind::note;
    ByteRange quoteMarker;          // the '>'
    ByteRange calloutMarker;        // '[' through ']'
    std::optional<ByteRange> title; // trimmed; absent when there is none
    uint64_t consumedTo = 0;        // the line end

    friend constexpr bool operator==(const Match&, const Match&) = default;
};

std::optional<Match> match(const LineFacts& facts, const ByteWindow& window);

} // namespace velto::CalloutSyntax
