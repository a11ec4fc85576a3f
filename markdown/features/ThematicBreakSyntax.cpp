/*
 * Decides whether one line is a thematic break by a single scan from the end of its indent to the
 * end of the line.
 */
#include "markdown/features/ThematicBreakSyntax.hpp"

#include "markdown/source/ByteScanner.hpp"

namespace velto::ThematicBreakSyntax {

bool match(const LineFacts& facts, const ByteWindow& window) {
    if (facts.isBlank() || facts.indentColumns > maximumIndentColumns) {
        return false;
    }
    const uint8_t character = window.byte(facts.indentEnd);
    if (character != star && character != dash && character != underscore) {
        return false;
    }
    int64_t count = 0;
    // "- - -" gives a count of 3 and matches; "--*" fails at the star, and "--" ends with 2.
    for (uint64_t offset = facts.indentEnd; offset < facts.lineRange.upperBound; ++offset) {
        const uint8_t byte = window.byte(offset);
        if (byte == character) {
            ++count;
        } else if (!ByteScanner::isSpaceOrTab(byte)) {
            return false;
        }
    }
    return count >= minimumMarkerCount;
}

} // namespace velto::ThematicBreakSyntax
