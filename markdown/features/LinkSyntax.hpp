#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "markdown/base/ByteRange.hpp"
#include "markdown/source/ByteWindow.hpp"
#include "markdown/source/LineFacts.hpp"
#include "markdown/source/MarkdownSource.hpp"
#include "markdown/syntax/SyntaxSpan.hpp"

// The link grammar: labels, destinations, titles, the "(destination title)"
// suffix of inline links and images, and link reference definitions. Label
// normalization is the one key of every reference lookup. (Autolinks, also
// members of this namespace, are in AutolinkSyntax.hpp.)
//
// Matchers read bytes through a byte reader, a function from an absolute
// offset to the byte there; `to` is exclusive and never read. They allocate
// nothing and keep no state.
namespace velto::LinkSyntax {

inline constexpr uint8_t openBracket = 0x5B;  // '['
inline constexpr uint8_t closeBracket = 0x5D; // ']'
inline constexpr uint8_t bang = 0x21;         // '!'
inline constexpr uint8_t openParen = 0x28;    // '('
inline constexpr uint8_t closeParen = 0x29;   // ')'
inline constexpr uint8_t openAngle = 0x3C;    // '<'
inline constexpr uint8_t closeAngle = 0x3E;   // '>'
inline constexpr uint8_t backslash = 0x5C;
inline constexpr uint8_t colon = 0x3A;

// The limits every caller uses: label bytes (1,000 would be too many) and
// destination bytes. Both bound the work one bracket costs.
inline constexpr uint64_t maximumLabelBytes = 999;
// How far a definition may reach from its line start: what its start hook
// reads ahead, so the answer never depends on where a read of the source ends.
inline constexpr uint64_t maximumDefinitionBytes = 32768;
inline constexpr uint64_t maximumDestinationBytes = 16384;

struct DestinationMatch {
    std::optional<ByteRange> destination; // without angle brackets; none when empty and plain
    uint64_t end = 0;                     // after the destination (after '>' in the angle form)

    friend constexpr bool operator==(const DestinationMatch&, const DestinationMatch&) = default;
};

struct TitleMatch {
    ByteRange title;  // delimiters included
    uint64_t end = 0; // after the closing delimiter

    friend constexpr bool operator==(TitleMatch, TitleMatch) = default;
};

struct InlineSuffix {
    std::optional<ByteRange> destination;
    std::optional<ByteRange> title; // delimiters included
    uint64_t end = 0;               // after ')'

    friend constexpr bool operator==(const InlineSuffix&, const InlineSuffix&) = default;
};

struct DefinitionMatch {
    ByteRange openBracket;
    ByteRange label; // between the brackets
    ByteRange closeBracket;
    ByteRange colon;
    ByteRange destination;          // inside the angle brackets for the angle form
    std::optional<ByteRange> title; // delimiters included
    uint64_t contentEnd = 0;        // after the title, or after the destination

    friend constexpr bool operator==(const DefinitionMatch&, const DefinitionMatch&) = default;
};

namespace detail {
constexpr bool isSpaceOrTab(uint8_t byte) { return byte == 0x20 || byte == 0x09; }
constexpr bool isLineEnd(uint8_t byte) { return byte == 0x0A || byte == 0x0D; }
constexpr bool isWhitespace(uint8_t byte) { return isSpaceOrTab(byte) || isLineEnd(byte); }
// The bytes a backslash escapes.
constexpr bool isAsciiPunctuation(uint8_t byte) {
    return (byte >= 0x21 && byte <= 0x2F) || (byte >= 0x3A && byte <= 0x40) || (byte >= 0x5B && byte <= 0x60) ||
           (byte >= 0x7B && byte <= 0x7E);
}
constexpr std::optional<uint8_t> titleCloser(uint8_t opener) {
    switch (opener) {
    case '"':
        return uint8_t{'"'};
    case '\'':
        return uint8_t{'\''};
    case '(':
        return uint8_t{')'};
    default:
        return std::nullopt;
    }
}
} // namespace detail

// The offset of the ']' closing a label that starts at `from` (after '['):
// none at an unescaped '[', at `to`, or past `maximumBytes` label bytes.
template <typename ByteReader>
std::optional<uint64_t> scanLabel(uint64_t from, uint64_t to, uint64_t maximumBytes, ByteReader&& byte) {
    uint64_t offset = from;
    while (true) {
        if (offset - from > maximumBytes || offset >= to) {
            return std::nullopt;
        }
        const uint8_t current = byte(offset);
        if (current == backslash) {
            offset += offset + 1 < to ? 2 : 1;
            continue;
        }
        if (current == openBracket) {
            return std::nullopt;
        }
        if (current == closeBracket) {
            return offset;
        }
        ++offset;
    }
}

// Whether `label` (between the brackets) is an acceptable link label: not
// empty, at most `maximumBytes`, no unescaped bracket, something visible.
template <typename ByteReader>
bool isValidLabel(ByteRange label, uint64_t maximumBytes, ByteReader&& byte) {
    if (label.isEmpty() || label.count() > maximumBytes) {
        return false;
    }
    bool visible = false;
    for (uint64_t offset = label.lowerBound; offset < label.upperBound; ++offset) {
        const uint8_t current = byte(offset);
        if (current == backslash && offset + 1 < label.upperBound) {
            visible = true;
            ++offset;
        } else if (current == openBracket || current == closeBracket) {
            return false;
        } else if (!detail::isWhitespace(current)) {
            visible = true;
        }
    }
    return visible;
}

// A destination at `from`: "<...>" or a run without spaces whose
// parentheses balance. A backslash escapes only ASCII punctuation; before
// anything else it is a byte of the destination. The walks stop as soon as they pass `maximumBytes`
// (the answer would be none anyway), so one call reads at most that many.
template <typename ByteReader>
std::optional<DestinationMatch> parseDestination(uint64_t from, uint64_t to, uint64_t maximumBytes,
                                                 ByteReader&& byte) {
    if (from >= to) {
        return DestinationMatch{std::nullopt, from};
    }
    if (byte(from) == openAngle) {
        const uint64_t start = from + 1;
        uint64_t offset = start;
        while (offset < to) {
            if (offset - start > maximumBytes) {
                return std::nullopt;
            }
            const uint8_t current = byte(offset);
            if (current == backslash && offset + 1 < to && detail::isAsciiPunctuation(byte(offset + 1))) {
                offset += 2;
                continue;
            }
            if (detail::isLineEnd(current) || current == openAngle) {
                return std::nullopt;
            }
            if (current == closeAngle) {
                return DestinationMatch{ByteRange{start, offset}, offset + 1};
            }
            ++offset;
        }
        return std::nullopt;
    }
    uint64_t offset = from;
    int64_t depth = 0;
    while (offset < to) {
        if (offset - from > maximumBytes) {
            return std::nullopt;
        }
        const uint8_t current = byte(offset);
        if (current == backslash && offset + 1 < to && detail::isAsciiPunctuation(byte(offset + 1))) {
            offset += 2;
            continue;
        }
        if (detail::isWhitespace(current)) {
            break;
        }
        if (current == openParen) {
            ++depth;
        } else if (current == closeParen) {
            if (depth == 0) {
                break;
            }
            --depth;
        } else if (current < 0x20) {
            return std::nullopt;
        }
        ++offset;
    }
    if (depth != 0 || offset - from > maximumBytes) {
        return std::nullopt;
    }
    if (offset == from) {
        return DestinationMatch{std::nullopt, from};
    }
    return DestinationMatch{ByteRange{from, offset}, offset};
}

// A title at `from`: '"..."', "'...'" or "(...)", delimiters included.
template <typename ByteReader>
std::optional<TitleMatch> parseTitle(uint64_t from, uint64_t to, ByteReader&& byte) {
    if (from >= to) {
        return std::nullopt;
    }
    const uint8_t opener = byte(from);
    const auto closer = detail::titleCloser(opener);
    if (!closer) {
        return std::nullopt;
    }
    uint64_t offset = from + 1;
    while (offset < to) {
        const uint8_t current = byte(offset);
        if (current == backslash && offset + 1 < to) {
            offset += 2;
            continue;
        }
        if (current == *closer) {
            return TitleMatch{ByteRange{from, offset + 1}, offset + 1};
        }
        if (opener == openParen && current == openParen) {
            return std::nullopt;
        }
        ++offset;
    }
    return std::nullopt;
}

// The suffix "(destination title)" whose '(' is at `from`. `skipWhitespace`
// answers the first offset at or after its argument that the caller does not
// count as whitespace (never one before it). `parseDestinationAt(from, to)`
// parses the destination, so a caller may answer from an index of its own.
template <typename SkipWhitespace, typename DestinationParser, typename ByteReader>
std::optional<InlineSuffix> parseInlineSuffixWith(uint64_t from, uint64_t to, SkipWhitespace&& skipWhitespace,
                                                  DestinationParser&& parseDestinationAt, ByteReader&& byte) {
    const uint64_t start = skipWhitespace(from + 1);
    if (start >= to) {
        return std::nullopt;
    }
    const std::optional<DestinationMatch> destination = parseDestinationAt(start, to);
    if (!destination) {
        return std::nullopt;
    }
    const uint64_t afterDestination = skipWhitespace(destination->end);
    if (afterDestination >= to) {
        return std::nullopt;
    }
    const std::optional<TitleMatch> title = parseTitle(afterDestination, to, byte);
    uint64_t close = afterDestination;
    if (title) {
        close = std::min(skipWhitespace(title->end), to);
        if (close == to) {
            return std::nullopt;
        }
    }
    if (byte(close) != closeParen) {
        return std::nullopt;
    }
    return InlineSuffix{destination->destination, title ? std::optional<ByteRange>(title->title) : std::nullopt,
                        close + 1};
}

template <typename SkipWhitespace, typename ByteReader>
std::optional<InlineSuffix> parseInlineSuffix(uint64_t from, uint64_t to, uint64_t maximumDestinationBytes,
                                              SkipWhitespace&& skipWhitespace, ByteReader&& byte) {
    return parseInlineSuffixWith(
        from, to, skipWhitespace,
        [&](uint64_t start, uint64_t bound) { return parseDestination(start, bound, maximumDestinationBytes, byte); },
        byte);
}

// The normalized label: UTF-8 with invalid sequences replaced, whitespace
// runs collapsed to one space and trimmed, each scalar lowercased on its own
// (no context, no locale), then the full case foldings applied.
std::string normalizedLabel(std::span<const uint8_t> label);

// Whether `span` is container markup at a line's start (a quote marker,
// list indentation): no part of a label's or a reference's content.
bool isContainerPrefix(const SyntaxSpan& span);

// The normalized label of a reference label (or of the link text a collapsed
// or shortcut reference uses) at `label` in a parsed window: its content
// bytes only. The container prefixes of the lines it crosses (quote markers,
// list indentation), which `spans` (the window's spans, in span order) hold
// as container markup, count as whitespace. Every reader that looks a label
// up normalizes it here. None when the source cannot give the bytes.
std::optional<std::string> normalizedLabel(const MarkdownSource& source, ByteRange label,
                                           std::span<const SyntaxSpan> spans);

// The text of `range` in a parsed window as it reads without the container
// prefixes of the lines it crosses, which the label normalization above
// counts as whitespace: a reference written over quoted lines, shown as it
// was written. Invalid UTF-8 replaced; none when the source cannot give the
// bytes.
std::optional<std::string> textWithoutContainerPrefixes(const MarkdownSource& source, ByteRange range,
                                                        std::span<const SyntaxSpan> spans);

// Whether `line` (at column 0, no container around it) starts a block that
// ends an open paragraph whose last line is `previousLine`.
using LineStartsBlock = bool (*)(const ByteWindow& window, ByteRange line, ByteRange previousLine);

// A link reference definition starting on the line. Outside containers
// (start column 0) it may run on over the following lines, reaching at most
// `maximumDefinitionBytes` from the line start and never across a line that
// `startsBlock` answers for (the paragraph it would sit in ends there);
// inside containers it stays on its line.
std::optional<DefinitionMatch> parseDefinition(const LineFacts& facts, const ByteWindow& window,
                                               LineStartsBlock startsBlock = nullptr);

} // namespace velto::LinkSyntax
