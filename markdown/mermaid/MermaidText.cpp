/*
 * Marks, once at construction, which byte offsets of a text are grapheme cluster boundaries, and
 * answers later queries from that table. Stepping, trimming, word splitting and counting move from
 * mark to mark, while matching compares bytes and then relies on the marks to reject a hit that
 * cuts a cluster. The text is only viewed, so offsets refer to the caller's bytes.
 */
#include "markdown/mermaid/MermaidText.hpp"

#include "markdown/base/Unicode.hpp"
#include "markdown/base/Utf8.hpp"

namespace velto::MermaidParser {

MermaidText::MermaidText(std::string_view text) : text_(text), boundaries_(text.size() + 1, 0) {
    bool ascii = true;
    for (char byte : text) {
        // A carriage return takes the slow path even in ASCII text, since CR LF must form one
        // cluster.
        if (static_cast<unsigned char>(byte) >= 0x80 || byte == '\r') {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        // Every ASCII character but CR LF is its own cluster.
        boundaries_.assign(text.size() + 1, 1);
        return;
    }
    std::span<const uint8_t> bytes = Utf8::bytesOf(text);
    std::u32string scalars;
    std::vector<std::size_t> offsets;
    for (std::size_t offset = 0; offset < bytes.size();) {
        Utf8::DecodedScalar decoded = Utf8::decode(bytes, offset);
        scalars.push_back(decoded.scalar);
        offsets.push_back(offset);
        offset += decoded.length;
    }
    // The extra entry maps the index past the last scalar to the text's size. For "e", U+0301, "x"
    // the list is 0, 1, 3, 4, so a boundary before scalar 2 marks byte 3.
    offsets.push_back(bytes.size());
    for (std::size_t boundary : Unicode::graphemeBoundaries(scalars)) {
        if (boundary < offsets.size()) {
            boundaries_[offsets[boundary]] = 1;
        }
    }
    boundaries_[0] = 1;
    boundaries_[text.size()] = 1;
}

std::size_t MermaidText::characterEnd(std::size_t offset) const {
    std::size_t end = offset + 1;
    while (end < text_.size() && !boundaries_[end]) {
        ++end;
    }
    return end;
}

std::size_t MermaidText::characterStart(std::size_t offset) const {
    std::size_t start = offset - 1;
    while (start > 0 && !boundaries_[start]) {
        --start;
    }
    return start;
}

bool MermaidText::matchesAt(std::size_t offset, std::string_view needle, std::size_t limit) const {
    // The order matters: the first test keeps `limit - offset` from wrapping, and the second keeps
    // the last table index in range. With "-" followed by U+0301, offset 1 is unmarked, so "-"
    // does not match at 0.
    if (offset > limit || limit - offset < needle.size() || !boundaries_[offset] ||
        !boundaries_[offset + needle.size()]) {
        return false;
    }
    return text_.compare(offset, needle.size(), needle) == 0;
}

bool MermaidText::hasSuffix(Span span, std::string_view needle) const {
    if (span.size() < needle.size()) {
        return false;
    }
    return matchesAt(span.end - needle.size(), needle, span.end);
}

std::optional<std::size_t> MermaidText::find(Span span, std::string_view needle) const {
    std::string_view window = view(span);
    std::size_t from = 0;
    while (true) {
        std::size_t found = window.find(needle, from);
        if (found == std::string_view::npos) {
            return std::nullopt;
        }
        if (matchesAt(span.begin + found, needle, span.end)) {
            return span.begin + found;
        }
        // A rejected hit moves the search on by one byte: in "-", U+0301, "-" the dash at 0 fails
        // and the one at 3 is found.
        from = found + 1;
    }
}

// Every scalar of the cluster must qualify, so a space carrying a combining mark is kept. Line
// feeds are not trimmed, though they do separate words.
bool MermaidText::isTrimmable(std::size_t begin, std::size_t end) const {
    std::span<const uint8_t> bytes = Utf8::bytesOf(text_);
    for (std::size_t offset = begin; offset < end;) {
        Utf8::DecodedScalar decoded = Utf8::decode(bytes, offset);
        if (decoded.scalar != U'\t' && Unicode::generalCategory(decoded.scalar) != Unicode::GeneralCategory::Zs) {
            return false;
        }
        offset += decoded.length;
    }
    return true;
}

Span MermaidText::trimmed(Span span) const {
    while (span.begin < span.end) {
        std::size_t end = characterEnd(span.begin);
        if (!isTrimmable(span.begin, end)) {
            break;
        }
        span.begin = end;
    }
    // A wholly blank span is already empty here, so `characterStart` is never asked about offset
    // 0, where its subtraction would wrap.
    while (span.end > span.begin) {
        std::size_t start = characterStart(span.end);
        if (!isTrimmable(start, span.end)) {
            break;
        }
        span.end = start;
    }
    return span;
}

bool MermaidText::isWhiteSpaceCharacter(std::size_t offset) const {
    return Unicode::isWhiteSpace(Utf8::decode(Utf8::bytesOf(text_), offset).scalar);
}

Span MermaidText::firstWord(Span span) const {
    std::size_t offset = span.begin;
    while (offset < span.end && isWhiteSpaceCharacter(offset)) {
        offset = characterEnd(offset);
    }
    std::size_t start = offset;
    while (offset < span.end && !isWhiteSpaceCharacter(offset)) {
        offset = characterEnd(offset);
    }
    return {start, offset};
}

std::vector<Span> MermaidText::words(Span span) const {
    std::vector<Span> result;
    while (span.begin < span.end) {
        Span word = firstWord(span);
        // An empty word means only white space was left. "a  b " gives {0, 1} and {3, 4}, then {5,
        // 5} ends the loop.
        if (word.isEmpty()) {
            break;
        }
        result.push_back(word);
        span.begin = word.end;
    }
    return result;
}

std::size_t MermaidText::characterCount(Span span) const {
    std::size_t count = 0;
    for (std::size_t offset = span.begin; offset < span.end; offset = characterEnd(offset)) {
        ++count;
    }
    return count;
}

} // namespace velto::MermaidParser
