#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "markdown/features/EmojiTable.hpp"

namespace velto::EmojiSyntax {

inline constexpr uint8_t colon = 0x3A;
inline constexpr int64_t maximumNameBytes = 64;

// a-z, 0-9, '+', '-' and '_'.
constexpr bool isNameByte(uint8_t byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '+' || byte == '-' ||
           byte == '_';
}

// The offset just after the closing ':' of a known shortcode whose opening
// ':' is at `from`, reading no byte at or past `to`; or none.
template <typename ByteReader>
std::optional<uint64_t> matchEnd(uint64_t from, uint64_t to, ByteReader&& byte) {
    if (from >= to || byte(from) != colon) {
        return std::nullopt;
    }
    char name[maximumNameBytes];
    int64_t length = 0;
    for (uint64_t p = from + 1; p < to; ++p) {
        const uint8_t current = byte(p);
        if (current == colon) {
            if (length == 0 || !EmojiTable::find(std::string_view(name, static_cast<std::size_t>(length)))) {
                return std::nullopt;
            }
            return p + 1;
        }
        if (!isNameByte(current) || length == maximumNameBytes) {
            return std::nullopt;
        }
        name[length++] = static_cast<char>(current);
    }
    return std::nullopt;
}

// The emoji of a shortcode name given without colons, or none.
std::optional<std::string> resolve(std::string_view name);

} // namespace velto::EmojiSyntax
