/*
 * Splits the opening line of a footnote definition into the byte ranges of its parts, and
 * normalizes labels through LinkSyntax so that footnote and link labels compare by the same rules.
 * The label scan is left to matchReference; parseDefinition adds the indentation limit, the ':'
 * and the start of the content.
 */
#include "markdown/features/FootnoteSyntax.hpp"

#include "markdown/base/Utf8.hpp"
#include "markdown/features/LinkSyntax.hpp"
#include "markdown/source/ByteScanner.hpp"

namespace velto::FootnoteSyntax {

std::optional<DefinitionMatch> parseDefinition(const LineFacts& facts, const ByteWindow& window) {
    if (facts.isBlank() || facts.indentColumns > 3) {
        return std::nullopt;
    }
    const uint64_t lineEnd = facts.lineRange.upperBound;
    const uint64_t start = facts.indentEnd;
    if (start + 3 >= lineEnd || window.byte(start) != openBracket || window.byte(start + 1) != caret) {
        return std::nullopt;
    }
    const auto reference =
        matchReference(start, lineEnd, [&window](uint64_t offset) { return window.byte(offset); });
    // The end is compared with lineEnd before the read, because a line that is just '[^a]' has no
    // byte after its ']'.
    if (!reference || reference->end >= lineEnd || window.byte(reference->end) != colon) {
        return std::nullopt;
    }
    uint64_t contentStart = reference->end + 1;
    while (contentStart < lineEnd && ByteScanner::isSpaceOrTab(window.byte(contentStart))) {
        ++contentStart;
    }
    // For '[^a]: text' at offset 0 the reference ends at 4, which gives marker 0..<2, label 2..<3,
    // closeMarker 3..<5 and contentStart 6.
    return DefinitionMatch{ByteRange{start, start + 2}, reference->label,
                           ByteRange{reference->end - 1, reference->end + 1}, contentStart};
}

std::string normalized(std::span<const uint8_t> bytes) { return LinkSyntax::normalizedLabel(bytes); }

std::string normalized(std::string_view label) { return LinkSyntax::normalizedLabel(Utf8::bytesOf(label)); }

} // namespace velto::FootnoteSyntax
