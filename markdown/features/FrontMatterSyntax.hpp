#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/base/ByteRange.hpp"
#include "markdown/source/ByteWindow.hpp"
#include "markdown/source/LineFacts.hpp"
#include "markdown/source/MarkdownSource.hpp"

// The metadata block at the start of a document: a line of three dashes,
// 'key: value' fields, block lists ('key:' then '- item' lines), flow lists
// ('key: [a, b]'), and a closing line of three dashes. A small, bounded subset
// of a YAML-like syntax; anything else inside the block stays text.
namespace velto::FrontMatterSyntax {

inline constexpr uint8_t dash = 0x2D;
inline constexpr uint64_t maximumInspectedBytes = 8192; // the block must close within them
inline constexpr int64_t maximumInspectedLines = 128;   // the closing line is among them
inline constexpr int64_t maximumFields = 64;
inline constexpr int64_t maximumListItems = 32;
inline constexpr uint64_t maximumKeyBytes = 128;
inline constexpr uint64_t maximumValueBytes = 1024;

// The key and value of a 'key: value' line; the value may be empty.
struct FieldMatch {
    ByteRange key;
    ByteRange value;

    friend constexpr bool operator==(FieldMatch, FieldMatch) = default;
};

// Reads the line starting at an offset and gives its facts at column 0, or
// nothing at the end of what can be read.
using NextLine = std::function<std::optional<LineFacts>(uint64_t)>;

// At column 0 with no indentation, exactly three '-' and then only spaces and
// tabs ('----' and ' ---' are no delimiter).
bool isDelimiterLine(const LineFacts& facts, const ByteWindow& window);

// The first three bytes of the line.
constexpr ByteRange delimiterMarker(const LineFacts& facts) {
    return ByteRange{facts.lineRange.lowerBound, facts.lineRange.lowerBound + 3};
}

// Whether a closing delimiter follows the opening line among the next 127
// lines, starting before min(maximumInspectedBytes, window end).
bool closesWithinBound(const LineFacts& opening, const ByteWindow& window, const NextLine& nextLine);

// How far from the document start the parser states depend on whether the
// document opens with front matter: `maximumInspectedBytes` when its first
// bytes are a delimiter's '---' (an edit there may add or remove the closing
// line, and so change every state before it), else 0.
uint64_t dependentPrefixBytes(const MarkdownSource& source);

// ASCII letters, digits, '-' and '_'.
constexpr bool isKeyByte(uint8_t byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '_';
}

// An unindented 'key:' line; the value runs from after the ':' and its
// spaces and tabs to the line end, trailing spaces and tabs trimmed.
std::optional<FieldMatch> fieldLine(const LineFacts& facts, const ByteWindow& window);

// A '- item' line (indentation allowed); answers the trimmed item, possibly empty.
std::optional<ByteRange> listItemLine(const LineFacts& facts, const ByteWindow& window);

// Without one pair of matching double quotes or apostrophes around it.
std::string unquoted(std::string_view text);

// The items of a '[a, b]' value: split at every ',', at most
// `maximumListItems`, each trimmed and unquoted; nothing when the value is
// not bracketed.
std::optional<std::vector<std::string>> flowListItems(std::string_view text);

} // namespace velto::FrontMatterSyntax
