#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "markdown/base/ByteRange.hpp"
#include "markdown/source/ByteWindow.hpp"
#include "markdown/source/LineFacts.hpp"

// Footnotes: references '[^label]' in running text and definitions
// '[^label]: text' at the start of a line, continued by lines indented by
// four columns or more. Labels have no escapes and no whitespace.
namespace velto::FootnoteSyntax {

inline constexpr uint8_t openBracket = 0x5B;  // '['
inline constexpr uint8_t caret = 0x5E;        // '^'
inline constexpr uint8_t closeBracket = 0x5D; // ']'
inline constexpr uint8_t colon = 0x3A;        // ':'
inline constexpr uint64_t maximumLabelBytes = 999;
inline constexpr int64_t continuationIndentColumns = 4;
inline constexpr int64_t maximumFootnotes = 1024;         // numbered entries of a catalog
inline constexpr int64_t maximumDiscoveryLabels = 4096;   // referenced labels, and defined labels, kept

struct ReferenceMatch {
    ByteRange label;  // between '^' and ']'
    uint64_t end = 0; // after ']'

    friend constexpr bool operator==(ReferenceMatch, ReferenceMatch) = default;
};

struct DefinitionMatch {
    ByteRange marker;      // '[^'
    ByteRange label;       // between '^' and ']'
    ByteRange closeMarker; // ']:'
    uint64_t contentStart = 0; // first byte after ']:' that is no space or tab, or the line's end

    friend constexpr bool operator==(DefinitionMatch, DefinitionMatch) = default;
};

// Any byte but '[', ']', space, tab, LF and CR.
constexpr bool isLabelByte(uint8_t byte) {
    return byte != openBracket && byte != closeBracket && byte != 0x20 && byte != 0x09 && byte != 0x0A &&
           byte != 0x0D;
}

// A reference '[^label]' at `at`, reading through `byte` below `to`.
template <typename ByteReader>
std::optional<ReferenceMatch> matchReference(uint64_t at, uint64_t to, ByteReader&& byte) {
    if (at + 3 >= to || byte(at) != openBracket || byte(at + 1) != caret) {
        return std::nullopt;
    }
    const uint64_t labelStart = at + 2;
    for (uint64_t offset = labelStart; offset < to; ++offset) {
        if (offset - labelStart > maximumLabelBytes) {
            return std::nullopt;
        }
        const uint8_t current = byte(offset);
        if (current == closeBracket) {
            if (offset == labelStart) {
                return std::nullopt;
            }
            return ReferenceMatch{ByteRange{labelStart, offset}, offset + 1};
        }
        if (!isLabelByte(current)) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// A definition starting on this line; it never reads past the line's end.
std::optional<DefinitionMatch> parseDefinition(const LineFacts& facts, const ByteWindow& window);

// The normalized label, as link labels are normalized.
std::string normalized(std::span<const uint8_t> bytes);
std::string normalized(std::string_view label);

} // namespace velto::FootnoteSyntax
