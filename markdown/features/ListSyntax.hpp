#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "markdown/base/ByteRange.hpp"
#include "markdown/source/ByteWindow.hpp"
#include "markdown/source/LineFacts.hpp"
#include "markdown/syntax/MarkdownKind.hpp"

// List item markers: bullets '-', '+', '*', ordered markers of one to nine
// digits and '.' or ')', and task boxes. Shared by the parser, the editing
// engine (Return and Delete in lists) and the clipboard converter.
namespace velto::ListSyntax {

inline constexpr uint8_t dash = 0x2D;        // '-'
inline constexpr uint8_t plus = 0x2B;        // '+'
inline constexpr uint8_t star = 0x2A;        // '*'
inline constexpr uint8_t dot = 0x2E;         // '.'
inline constexpr uint8_t parenthesis = 0x29; // ')'
inline constexpr int64_t maximumIndentColumns = 3;
inline constexpr int64_t maximumStartDigits = 9;

// Spaces after a marker from which the content counts as indented code.
inline constexpr int64_t indentedContentColumns = 5;

constexpr bool isBullet(uint8_t byte) { return byte == dash || byte == plus || byte == star; }
constexpr bool isDigit(uint8_t byte) { return byte >= '0' && byte <= '9'; }

// The marker of a list item on its first line.
struct MarkerMatch {
    bool isOrdered = false;
    ByteRange markerRange;           // the bullet byte, or the digits with their delimiter
    uint8_t markerByte = 0;          // the bullet, or the delimiter '.' or ')'
    uint64_t startNumber = 0;        // the digits' value; 0 for bullets
    int64_t contentIndentColumns = 0; // from the segment start; what later lines need to stay inside
    uint64_t consumedTo = 0;         // where the item's content begins on this line
    bool isEmpty = false;            // nothing but spaces and tabs follows the marker

    MarkdownKind listKind() const { return isOrdered ? MarkdownKind::orderedList : MarkdownKind::unorderedList; }
    // An empty item never interrupts a paragraph; an ordered one only when it starts at 1.
    bool canInterruptParagraph() const { return !isEmpty && (!isOrdered || startNumber == 1); }

    friend constexpr bool operator==(const MarkerMatch&, const MarkerMatch&) = default;
};

// A task box "[ ]", "[x]" or "[X]" at the start of an item's content.
struct TaskBoxMatch {
    ByteRange marker;        // the three bytes of the box
    uint64_t consumedTo = 0; // after the box and its one separator, or the line end

    friend constexpr bool operator==(TaskBoxMatch, TaskBoxMatch) = default;
};

std::optional<MarkerMatch> markerMatch(const LineFacts& facts, const ByteWindow& window);

// The box at `at` (where an item's content begins), bounded by `lineEnd`.
std::optional<TaskBoxMatch> taskBoxMatch(uint64_t at, uint64_t lineEnd, const ByteWindow& window);

// The value of the leading digits of a marker ("42." gives 42, "007)" gives
// 7); nothing when the bytes are empty, start with no digit, or start with
// ten or more digits.
std::optional<uint64_t> startNumber(std::span<const uint8_t> markerBytes);

// Item container state word: content indent in bits 0-31, opened-empty in bit 32.
constexpr uint64_t packItemState(int64_t contentIndentColumns, bool openedEmpty) {
    const int64_t clamped = contentIndentColumns < 0 ? 0
                            : contentIndentColumns > int64_t{0xFFFFFFFF} ? int64_t{0xFFFFFFFF}
                                                                         : contentIndentColumns;
    return static_cast<uint64_t>(clamped) | (openedEmpty ? uint64_t{1} << 32 : 0);
}
constexpr int64_t contentIndent(uint64_t state) { return static_cast<int64_t>(state & 0xFFFFFFFFu); }
constexpr bool openedEmpty(uint64_t state) { return (state >> 32) & 1u; }

} // namespace velto::ListSyntax
