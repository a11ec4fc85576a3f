#pragma once

#include <cstdint>
#include <optional>

#include "markdown/base/ByteRange.hpp"
#include "markdown/source/ByteWindow.hpp"
#include "markdown/source/LineFacts.hpp"

namespace velto::HeadingSyntax {

inline constexpr uint8_t marker = 0x23;       // '#'
inline constexpr uint8_t setextLevel1 = 0x3D; // '='
inline constexpr uint8_t setextLevel2 = 0x2D; // '-'
inline constexpr int64_t minimumSetextLevel1Run = 2;
inline constexpr int64_t maximumLevel = 6;
inline constexpr int64_t maximumIndentColumns = 3;

// An ATX heading: one to six '#' and the text after them.
struct ATXMatch {
    int64_t level = 1;
    ByteRange openingMarker;
    std::optional<ByteRange> closingMarker;
    std::optional<ByteRange> content; // absent when the heading is empty

    friend constexpr bool operator==(const ATXMatch&, const ATXMatch&) = default;
};

// A setext underline of '=' (level 1) or '-' (level 2).
struct SetextMatch {
    int64_t level = 1;
    ByteRange underline; // the run alone, trailing whitespace excluded

    friend constexpr bool operator==(SetextMatch, SetextMatch) = default;
};

std::optional<ATXMatch> atxMatch(const LineFacts& facts, const ByteWindow& window);
std::optional<SetextMatch> setextMatch(const LineFacts& facts, const ByteWindow& window);

} // namespace velto::HeadingSyntax
