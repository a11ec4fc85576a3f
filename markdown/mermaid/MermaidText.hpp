#pragma once

// Private to the Mermaid parser: a statement's text with its user-perceived
// character (grapheme cluster) boundaries, so that every test walks whole
// characters while working on byte offsets.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velto::MermaidParser {

// A half-open byte span of a `MermaidText`, both ends on character boundaries.
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;

    constexpr std::size_t size() const { return end - begin; }
    constexpr bool isEmpty() const { return begin == end; }
};

class MermaidText {
public:
    // `text` is well-formed UTF-8 and outlives this object.
    explicit MermaidText(std::string_view text);

    std::string_view text() const { return text_; }
    Span all() const { return {0, text_.size()}; }
    std::string_view view(Span span) const { return text_.substr(span.begin, span.size()); }

    bool isBoundary(std::size_t offset) const { return boundaries_[offset] != 0; }
    // The end of the character starting at `offset` (< size).
    std::size_t characterEnd(std::size_t offset) const;
    // The start of the character ending at `offset` (> 0).
    std::size_t characterStart(std::size_t offset) const;

    // Whether the characters at `offset` are exactly the ASCII `needle`.
    bool matchesAt(std::size_t offset, std::string_view needle, std::size_t limit) const;
    bool matchesAt(std::size_t offset, std::string_view needle) const { return matchesAt(offset, needle, text_.size()); }
    bool hasPrefix(Span span, std::string_view needle) const { return matchesAt(span.begin, needle, span.end); }
    bool hasSuffix(Span span, std::string_view needle) const;
    bool equals(Span span, std::string_view needle) const { return view(span) == needle && hasPrefix(span, needle); }
    // The first occurrence of `needle` as whole characters inside `span`.
    std::optional<std::size_t> find(Span span, std::string_view needle) const;
    // Whether the character at `offset` is the single ASCII character `c`.
    bool isCharacter(std::size_t offset, char c) const { return matchesAt(offset, std::string_view(&c, 1)); }

    // `span` without the tab and space-separator characters at both ends.
    Span trimmed(Span span) const;
    // Whether the character at `offset` starts with a White_Space scalar.
    bool isWhiteSpaceCharacter(std::size_t offset) const;
    // The first word of `span` (split at White_Space characters), empty when none.
    Span firstWord(Span span) const;
    // All words of `span`.
    std::vector<Span> words(Span span) const;
    // The number of characters in `span`.
    std::size_t characterCount(Span span) const;

private:
    bool isTrimmable(std::size_t begin, std::size_t end) const;

    std::string_view text_;
    std::vector<uint8_t> boundaries_; // one entry per byte offset, the end included
};

} // namespace velto::MermaidParser
