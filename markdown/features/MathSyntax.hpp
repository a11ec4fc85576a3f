#pragma once

#include <cstdint>
#include <optional>

#include "markdown/base/ByteRange.hpp"
#include "markdown/features/ClosingScanMemo.hpp"
#include "markdown/source/ByteWindow.hpp"
#include "markdown/source/LineFacts.hpp"
#include "markdown/syntax/RawValue.hpp"

namespace velto::MathSyntax {

// How a display formula is delimited: between "$$" lines or between the
// backslash-bracket delimiters. The raw value is the leaf state word of an
// open display block.
enum class DisplayForm : uint64_t {
    dollars = 0,
    brackets = 1,
};

constexpr uint64_t rawValue(DisplayForm form) { return static_cast<uint64_t>(form); }

inline constexpr uint8_t inlineDollar = 0x24;
inline constexpr uint8_t dollar = 0x24;
inline constexpr uint8_t backslash = 0x5C;
inline constexpr int64_t maximumIndentColumns = 3;

struct DelimiterLine {
    DisplayForm form;
    bool isOpen;
    friend constexpr bool operator==(DelimiterLine, DelimiterLine) = default;
};

struct SingleLineDisplay {
    ByteRange interior;
    DisplayForm form;
    friend constexpr bool operator==(SingleLineDisplay, SingleLineDisplay) = default;
};

struct InlineMatch {
    ByteRange interior;
    uint64_t end = 0; // after the closing delimiter
    friend constexpr bool operator==(InlineMatch, InlineMatch) = default;
};

// A line holding only "$$", "\[" or "\]" (after at most 3 columns of
// indentation, with trailing spaces or tabs).
std::optional<DelimiterLine> displayDelimiterLine(const LineFacts& facts, const ByteWindow& window);

// "$$x$$" or "\[x\]" alone on a line.
std::optional<SingleLineDisplay> singleLineDisplay(const LineFacts& facts, const ByteWindow& window);

namespace detail {
constexpr bool isSpaceOrTab(uint8_t byte) { return byte == 0x20 || byte == 0x09; }
constexpr bool isLineEnd(uint8_t byte) { return byte == 0x0A || byte == 0x0D; }
} // namespace detail

// Inline "$x$" starting at `at`. `memo` carries what earlier openers in the
// same segment found, so repeated openers do not rescan.
template <typename ByteReader>
std::optional<InlineMatch> matchInline(uint64_t at, uint64_t to, ByteReader&& byte, ClosingScanMemo& memo) {
    if (at + 2 >= to || byte(at) != inlineDollar) {
        return std::nullopt;
    }
    const uint8_t first = byte(at + 1);
    if (first == dollar || detail::isSpaceOrTab(first)) {
        return std::nullopt;
    }
    const uint64_t start = at + 2;
    if (!memo.covers(start, to)) {
        uint64_t stop = to;
        bool found = false;
        for (uint64_t q = start; q < to; ++q) {
            const uint8_t current = byte(q);
            if (detail::isLineEnd(current)) {
                stop = q;
                break;
            }
            if (current != dollar) {
                continue;
            }
            const uint8_t before = byte(q - 1);
            if (detail::isSpaceOrTab(before) || before == backslash) {
                continue;
            }
            if (q + 1 < to) {
                const uint8_t after = byte(q + 1);
                if (after >= '0' && after <= '9') {
                    continue;
                }
            }
            stop = q;
            found = true;
            break;
        }
        memo.record(start, to, stop, found);
    }
    if (!memo.found) {
        return std::nullopt;
    }
    return InlineMatch{ByteRange{at + 1, memo.stop}, memo.stop + 1};
}

template <typename ByteReader>
std::optional<InlineMatch> matchInline(uint64_t at, uint64_t to, ByteReader&& byte) {
    ClosingScanMemo memo;
    return matchInline(at, to, byte, memo);
}

// Inline math between "\(" and "\)" starting at `at`; `memo` as above.
template <typename ByteReader>
std::optional<InlineMatch> matchInlineParen(uint64_t at, uint64_t to, ByteReader&& byte, ClosingScanMemo& memo) {
    if (at + 3 >= to || byte(at) != backslash || byte(at + 1) != '(' || detail::isSpaceOrTab(byte(at + 2))) {
        return std::nullopt;
    }
    const uint64_t start = at + 3;
    if (!memo.covers(start, to)) {
        uint64_t stop = to;
        bool found = false;
        for (uint64_t c = start; c + 1 < to; ++c) {
            const uint8_t current = byte(c);
            if (detail::isLineEnd(current)) {
                stop = c;
                break;
            }
            if (current == backslash && byte(c + 1) == ')') {
                stop = c;
                found = true;
                break;
            }
        }
        memo.record(start, to, stop, found);
    }
    // The first closing delimiter decides, even when whitespace precedes it.
    if (!memo.found || detail::isSpaceOrTab(byte(memo.stop - 1))) {
        return std::nullopt;
    }
    return InlineMatch{ByteRange{at + 2, memo.stop}, memo.stop + 2};
}

template <typename ByteReader>
std::optional<InlineMatch> matchInlineParen(uint64_t at, uint64_t to, ByteReader&& byte) {
    ClosingScanMemo memo;
    return matchInlineParen(at, to, byte, memo);
}

} // namespace velto::MathSyntax

namespace velto {

template <>
struct RawValues<MathSyntax::DisplayForm> {
    using Raw = uint64_t;
    static constexpr std::optional<MathSyntax::DisplayForm> fromRaw(Raw raw) {
        if (raw > MathSyntax::rawValue(MathSyntax::DisplayForm::brackets)) {
            return std::nullopt;
        }
        return static_cast<MathSyntax::DisplayForm>(raw);
    }
};

} // namespace velto
