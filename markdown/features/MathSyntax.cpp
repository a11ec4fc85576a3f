/*
 * Recognises the display math delimiters on a single line, either alone or around a whole formula.
 * Both functions refuse blank or too deeply indented lines and only look at the bytes, leaving it
 * to the caller to know whether a block is open.
 */
#include "markdown/features/MathSyntax.hpp"

#include "markdown/source/ByteScanner.hpp"

namespace velto::MathSyntax {

std::optional<DelimiterLine> displayDelimiterLine(const LineFacts& facts, const ByteWindow& window) {
    if (facts.isBlank() || facts.indentColumns > maximumIndentColumns) {
        return std::nullopt;
    }
    const uint64_t p = facts.indentEnd;
    const uint64_t end = facts.lineRange.upperBound;
    // Two bytes must remain before p + 1 may be read.
    if (end - p < 2) {
        return std::nullopt;
    }
    const uint8_t first = window.byte(p);
    const uint8_t second = window.byte(p + 1);
    std::optional<DelimiterLine> line;
    if (first == dollar && second == dollar) {
        line = DelimiterLine{DisplayForm::dollars, true};
    } else if (first == backslash && second == '[') {
        line = DelimiterLine{DisplayForm::brackets, true};
    } else if (first == backslash && second == ']') {
        line = DelimiterLine{DisplayForm::brackets, false};
    } else {
        return std::nullopt;
    }
    // Text after the delimiter refuses the line, so "$$ x" is no opener.
    if (!ByteScanner::isOnlyWhitespace(window, ByteRange{p + 2, end})) {
        return std::nullopt;
    }
    return line;
}

std::optional<SingleLineDisplay> singleLineDisplay(const LineFacts& facts, const ByteWindow& window) {
    if (facts.isBlank() || facts.indentColumns > maximumIndentColumns) {
        return std::nullopt;
    }
    const uint64_t p = facts.indentEnd;
    const uint64_t end = ByteScanner::trimTrailingWhitespace(window, ByteRange{p, facts.lineRange.upperBound});
    // Five bytes are two delimiters and one interior byte: "$$x$$" passes, while "$$$$" fails.
    // This also keeps the two pairs from overlapping.
    if (end < p + 5) {
        return std::nullopt;
    }
    auto pair = [&](uint64_t at, uint8_t a, uint8_t b) { return window.byte(at) == a && window.byte(at + 1) == b; };
    // Only the ends are compared, so "$$a$$b$$" has the interior "a$$b".
    if (pair(p, dollar, dollar) && pair(end - 2, dollar, dollar)) {
        return SingleLineDisplay{ByteRange{p + 2, end - 2}, DisplayForm::dollars};
    }
    if (pair(p, backslash, '[') && pair(end - 2, backslash, ']')) {
        return SingleLineDisplay{ByteRange{p + 2, end - 2}, DisplayForm::brackets};
    }
    return std::nullopt;
}

} // namespace velto::MathSyntax
