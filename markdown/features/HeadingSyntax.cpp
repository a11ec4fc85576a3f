/*
 * Recognizes both heading forms on a single line and reports their parts as byte ranges. Both
 * functions first turn away blank lines and lines indented more than three columns, then measure a
 * run of marker bytes and check what follows it. Neither looks at neighbouring lines, so whether a
 * paragraph stands above a setext underline is for the caller to know.
 */
#include "markdown/features/HeadingSyntax.hpp"

#include "markdown/source/ByteScanner.hpp"

namespace velto::HeadingSyntax {

std::optional<ATXMatch> atxMatch(const LineFacts& facts, const ByteWindow& window) {
    if (facts.isBlank() || facts.indentColumns > maximumIndentColumns) {
        return std::nullopt;
    }
    const uint64_t lineEnd = facts.lineRange.upperBound;
    const uint64_t markerStart = facts.indentEnd;
    const uint64_t run = ByteScanner::runLength(marker, window, markerStart, lineEnd);
    // Seven or more '#' make ordinary text, not a level 6 heading.
    if (run == 0 || run > static_cast<uint64_t>(maximumLevel)) {
        return std::nullopt;
    }
    const uint64_t markerEnd = markerStart + run;
    // '#tag' is no heading, while a run that reaches the line end is an empty one.
    if (markerEnd < lineEnd && !ByteScanner::isSpaceOrTab(window.byte(markerEnd))) {
        return std::nullopt;
    }
    uint64_t contentStart = markerEnd;
    while (contentStart < lineEnd && ByteScanner::isSpaceOrTab(window.byte(contentStart))) {
        ++contentStart;
    }
    ATXMatch match;
    match.level = static_cast<int64_t>(run);
    match.openingMarker = ByteRange{markerStart, markerEnd};
    const uint64_t trimmedEnd = ByteScanner::trimTrailingWhitespace(window, ByteRange{contentStart, lineEnd});
    // Nothing but whitespace follows the opening run, so both optional ranges stay absent.
    if (trimmedEnd == contentStart) {
        return match;
    }
    uint64_t closingStart = trimmedEnd;
    // Walks back over trailing '#' but never past contentStart, so the opening run cannot be
    // counted again as a closing one.
    while (closingStart > contentStart && window.byte(closingStart - 1) == marker) {
        --closingStart;
    }
    uint64_t contentEnd = trimmedEnd;
    // A trailing run closes the heading only when whitespace or the opening run precedes it. '##
    // Title ##' gives content 3..<8 and closing marker 9..<11; '## ##' gives a closing marker and
    // no content; in '# C#' no branch applies and the content stays 2..<4, with its '#'.
    if (closingStart == trimmedEnd) {
        // no closing sequence
    } else if (closingStart == contentStart) {
        match.closingMarker = ByteRange{closingStart, trimmedEnd};
        contentEnd = contentStart;
    } else if (ByteScanner::isSpaceOrTab(window.byte(closingStart - 1))) {
        match.closingMarker = ByteRange{closingStart, trimmedEnd};
        contentEnd = ByteScanner::trimTrailingWhitespace(window, ByteRange{contentStart, closingStart});
    }
    if (contentEnd > contentStart) {
        match.content = ByteRange{contentStart, contentEnd};
    }
    return match;
}

std::optional<SetextMatch> setextMatch(const LineFacts& facts, const ByteWindow& window) {
    if (facts.isBlank() || facts.indentColumns > maximumIndentColumns) {
        return std::nullopt;
    }
    const uint64_t lineEnd = facts.lineRange.upperBound;
    const uint8_t byte = window.byte(facts.indentEnd);
    if (byte != setextLevel1 && byte != setextLevel2) {
        return std::nullopt;
    }
    const uint64_t run = ByteScanner::runLength(byte, window, facts.indentEnd, lineEnd);
    // A single '=' is not enough, but a single '-' is.
    if (byte == setextLevel1 && run < static_cast<uint64_t>(minimumSetextLevel1Run)) {
        return std::nullopt;
    }
    const uint64_t runEnd = facts.indentEnd + run;
    // Rejects broken runs such as '- -' and mixed ones such as '==-'.
    if (!ByteScanner::isOnlyWhitespace(window, ByteRange{runEnd, lineEnd})) {
        return std::nullopt;
    }
    return SetextMatch{byte == setextLevel1 ? 1 : 2, ByteRange{facts.indentEnd, runEnd}};
}

} // namespace velto::HeadingSyntax
