/*
 * Recognises a '>' behind a small indent and measures the marker both in bytes and in columns,
 * because a tab after it can belong partly to the marker and partly to the content.
 */
#include "markdown/features/BlockQuoteSyntax.hpp"

#include "markdown/source/ByteScanner.hpp"

namespace velto::BlockQuoteSyntax {

std::optional<MarkerMatch> markerMatch(const LineFacts& facts, const ByteWindow& window) {
    if (facts.isBlank() || facts.indentColumns > maximumIndentColumns) {
        return std::nullopt;
    }
    const uint64_t at = facts.indentEnd;
    if (window.byte(at) != marker) {
        return std::nullopt;
    }
    const int64_t column = facts.startColumn + facts.indentColumns + 1;
    MarkerMatch match{ByteRange{at, at + 1}, at + 1, column};
    if (at + 1 < facts.lineRange.upperBound) {
        const uint8_t next = window.byte(at + 1);
        if (next == ByteScanner::space) {
            match.consumedTo = at + 2;
            match.columnAfter = column + 1;
        } else if (next == ByteScanner::tab) {
            match.columnAfter = column + 1;
            // With tab stops every four columns, a tab starting in column 3 ends at 4 and is
            // consumed whole. One starting in column 1 also ends at 4, so its byte is left for the
            // content.
            if (ByteScanner::nextTabStop(column) == column + 1) {
                match.consumedTo = at + 2; // a tab one column wide is the space itself
            }
        }
    }
    return match;
}

} // namespace velto::BlockQuoteSyntax
