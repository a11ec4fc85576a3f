/*
 * Matches a small fixed set of tags at a byte offset, reading through a function the caller
 * supplies. A match reports the kind, whether the tag closes, and where it ends; pairing openers
 * with closers is left to the caller.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "markdown/syntax/MarkdownKind.hpp"

namespace velto::SafeTagSyntax {

inline constexpr uint8_t lessThan = 0x3C;

struct TagEntry {
    std::string_view name;
    MarkdownKind kind;
};

// The recognised tags, tried in this order.
inline constexpr std::array<TagEntry, 3> tags{{
    {"sub", MarkdownKind::subscripted},
    {"sup", MarkdownKind::superscript},
    {"ins", MarkdownKind::underline},
}};

struct Match {
    MarkdownKind kind;
    bool isClosing = false;
    uint64_t end = 0; // after the '>'
    friend constexpr bool operator==(Match, Match) = default;
};

// "<sub>", "</sub>", "<sup>", "</sup>", "<ins>" or "</ins>" exactly (lowercase,
// no spaces or attributes) starting at `at`, within at..<to.
template <typename ByteReader>
std::optional<Match> match(uint64_t at, uint64_t to, ByteReader&& byte) {
    if (at >= to || byte(at) != lessThan) {
        return std::nullopt;
    }
    // The name starts after "</" or "<", so at offset 0 it begins at 2 or 1.
    const bool closing = at + 1 < to && byte(at + 1) == '/';
    const uint64_t nameStart = at + (closing ? 2 : 1);
    for (const TagEntry& entry : tags) {
        const uint64_t nameEnd = nameStart + entry.name.size();
        // nameEnd is where '>' must stand, so it has to lie before `to`. For "<sub" with `to` at
        // 4, nameEnd is 4 and nothing more is read.
        if (nameEnd >= to) {
            continue;
        }
        bool equal = true;
        for (std::size_t index = 0; index < entry.name.size() && equal; ++index) {
            equal = byte(nameStart + index) == static_cast<uint8_t>(entry.name[index]);
        }
        if (equal && byte(nameEnd) == '>') {
            return Match{entry.kind, closing, nameEnd + 1};
        }
    }
    return std::nullopt;
}

} // namespace velto::SafeTagSyntax
