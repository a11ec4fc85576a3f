/*
 * Finds where a character reference ends and declares the step that turns it into text. matchEnd
 * reads through a callable, so it works over any byte source, and it copies the name into a stack
 * buffer because that source need not be contiguous. Its result is the exclusive end of the bytes
 * that resolve expects, starting at the '&'.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "markdown/features/CharacterReferenceTable.hpp"

namespace velto::CharacterReferenceSyntax {

inline constexpr uint8_t backslash = 0x5C;
inline constexpr uint8_t ampersand = 0x26;
// One more than the longest name in the table, which has 31 bytes, so no known name is cut off.
inline constexpr int64_t maximumNameLength = 32;
// Leading zeros count: "&#0000065;" has seven digits and matches, while one more zero makes it no
// reference.
inline constexpr int64_t maximumDecimalDigits = 7;
// Enough for the largest scalar, 10FFFF.
inline constexpr int64_t maximumHexDigits = 6;

constexpr bool isAsciiAlphanumeric(uint8_t byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}
constexpr bool isHexDigit(uint8_t byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f') || (byte >= 'A' && byte <= 'F');
}

// The offset just after the ';' of a well-formed reference whose '&' is at
// `from`, reading no byte at or past `to` through `byte(offset)`; or none.
// Numeric values are not checked here (resolve maps bad ones to U+FFFD).
template <typename ByteReader>
std::optional<uint64_t> matchEnd(uint64_t from, uint64_t to, ByteReader&& byte) {
    // The byte at `from` is not read, so the caller must already know that it is '&'.
    uint64_t p = from + 1;
    if (p >= to) {
        return std::nullopt;
    }
    if (byte(p) == '#') {
        ++p;
        bool hex = false;
        if (p < to && (byte(p) == 'x' || byte(p) == 'X')) {
            hex = true;
            ++p;
        }
        if (p >= to) {
            return std::nullopt;
        }
        const int64_t limit = hex ? maximumHexDigits : maximumDecimalDigits;
        int64_t digits = 0;
        while (true) {
            // Tested before every read: a reference whose ';' would lie at or past `to` does not
            // match.
            if (p >= to) {
                return std::nullopt;
            }
            const uint8_t current = byte(p);
            const bool isDigit = hex ? isHexDigit(current) : (current >= '0' && current <= '9');
            if (!isDigit) {
                break;
            }
            if (++digits > limit) {
                return std::nullopt;
            }
            ++p;
        }
        // Rejects "&#;" and "&#x;", which have no digits, and a number that is not closed by ';'.
        if (digits == 0 || byte(p) != ';') {
            return std::nullopt;
        }
        return p + 1;
    }
    char name[maximumNameLength];
    int64_t length = 0;
    while (true) {
        if (p >= to) {
            return std::nullopt;
        }
        const uint8_t current = byte(p);
        if (!isAsciiAlphanumeric(current)) {
            // A name must have at least two characters and a closing ';', so "&a;" and "&amp "
            // both fail before any lookup.
            if (length < 2 || current != ';') {
                return std::nullopt;
            }
            break;
        }
        // Also keeps the write below inside the buffer.
        if (length == maximumNameLength) {
            return std::nullopt; // longer than any name
        }
        name[length++] = static_cast<char>(current);
        ++p;
    }
    // The right shape is not enough; a name absent from the table gives no match.
    if (!CharacterReferenceTable::find(std::string_view(name, static_cast<std::size_t>(length)))) {
        return std::nullopt;
    }
    return p + 1;
}

// The replacement text (UTF-8) of a whole reference, '&' through ';', or none.
std::optional<std::string> resolve(std::span<const uint8_t> bytes);
// Views the same bytes as unsigned, without copying them.
inline std::optional<std::string> resolve(std::string_view bytes) {
    return resolve(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

} // namespace velto::CharacterReferenceSyntax
