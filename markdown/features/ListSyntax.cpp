/*
 * Recognizes list markers and task boxes in the bytes of a line and works out how far later lines
 * must be indented to stay in the item. Offsets count bytes while indents count columns, since one
 * tab can span several. The marker is matched first, and its consumed offset is where a task box
 * is then looked for.
 */
#include "markdown/features/ListSyntax.hpp"

#include "markdown/source/ByteScanner.hpp"

namespace velto::ListSyntax {

std::optional<MarkerMatch> markerMatch(const LineFacts& facts, const ByteWindow& window) {
    if (facts.isBlank() || facts.indentColumns > maximumIndentColumns) {
        return std::nullopt;
    }
    const uint64_t lineEnd = facts.lineRange.upperBound;
    const uint64_t markerStart = facts.indentEnd;
    const uint8_t first = window.byte(markerStart);

    MarkerMatch match;
    uint64_t markerEnd = markerStart + 1;
    if (isBullet(first)) {
        match.markerByte = first;
    } else if (isDigit(first)) {
        uint64_t value = 0;
        uint64_t offset = markerStart;
        while (offset < lineEnd && isDigit(window.byte(offset))) {
            // Tested before the digit is added, so the value stays at 999999999 or below; leading
            // zeros count towards the limit too.
            if (static_cast<int64_t>(offset - markerStart) == maximumStartDigits) {
                return std::nullopt; // a tenth digit
            }
            value = value * 10 + (window.byte(offset) - '0');
            ++offset;
        }
        if (offset == lineEnd) {
            return std::nullopt;
        }
        const uint8_t delimiter = window.byte(offset);
        if (delimiter != dot && delimiter != parenthesis) {
            return std::nullopt;
        }
        match.isOrdered = true;
        match.startNumber = value;
        match.markerByte = delimiter;
        markerEnd = offset + 1;
    } else {
        return std::nullopt;
    }
    match.markerRange = ByteRange{markerStart, markerEnd};

    // Relative to the container's start column, while the tab stops below need the absolute
    // column. For `12. foo` the width is 3, the spacing 1 and the content indent 4.
    const int64_t width = facts.indentColumns + static_cast<int64_t>(markerEnd - markerStart);
    if (markerEnd == lineEnd) {
        match.isEmpty = true;
        match.contentIndentColumns = width + 1;
        match.consumedTo = lineEnd;
        return match;
    }
    if (!ByteScanner::isSpaceOrTab(window.byte(markerEnd))) {
        return std::nullopt; // "-foo", "1.foo"
    }
    const int64_t markerEndColumn = facts.startColumn + width;
    int64_t column = markerEndColumn;
    uint64_t offset = markerEnd;
    while (offset < lineEnd && ByteScanner::isSpaceOrTab(window.byte(offset))) {
        column = window.byte(offset) == ByteScanner::tab ? ByteScanner::nextTabStop(column) : column + 1;
        ++offset;
    }
    const int64_t spacing = column - markerEndColumn;
    if (offset == lineEnd) {
        match.isEmpty = true;
        // Trailing spaces do not widen an empty item: `-` and `-   ` both ask for 2 columns.
        match.contentIndentColumns = width + 1;
        match.consumedTo = lineEnd;
    } else if (spacing < indentedContentColumns) {
        match.contentIndentColumns = width + spacing;
        match.consumedTo = offset;
    } else {
        // The content is indented code inside the item: one column of the
        // spacing belongs to the marker, the rest to the content. A tab there
        // stays content for the columns past that one.
        match.contentIndentColumns = width + 1;
        // A byte offset cannot point inside a tab, so one wider than a column is left unconsumed;
        // itemStart notices that `consumedTo` equals the marker's end and sets the column itself.
        // A one-column tab is consumed like a space.
        const bool wideTab = window.byte(markerEnd) == ByteScanner::tab &&
                             ByteScanner::nextTabStop(markerEndColumn) > markerEndColumn + 1;
        match.consumedTo = wideTab ? markerEnd : markerEnd + 1;
    }
    return match;
}

std::optional<TaskBoxMatch> taskBoxMatch(uint64_t at, uint64_t lineEnd, const ByteWindow& window) {
    // The first test keeps the unsigned subtraction from wrapping; the second ensures the three
    // bytes read below are on the line.
    if (at > lineEnd || lineEnd - at < 3) {
        return std::nullopt;
    }
    const uint8_t mark = window.byte(at + 1);
    if (window.byte(at) != '[' || (mark != ' ' && mark != 'x' && mark != 'X') || window.byte(at + 2) != ']') {
        return std::nullopt;
    }
    const ByteRange box{at, at + 3};
    if (box.upperBound == lineEnd) {
        return TaskBoxMatch{box, lineEnd};
    }
    if (!ByteScanner::isSpaceOrTab(window.byte(box.upperBound))) {
        return std::nullopt; // "[x]done"
    }
    // One space or tab goes with the box. In `- [ ]  a` the box is 2 to 5, `consumedTo` is 6, and
    // the second space stays content.
    return TaskBoxMatch{box, box.upperBound + 1};
}

// Reads the leading digits and ignores what follows: `12.` gives 12, while `-` or a run of ten
// digits gives none.
std::optional<uint64_t> startNumber(std::span<const uint8_t> markerBytes) {
    uint64_t value = 0;
    std::size_t digits = 0;
    while (digits < markerBytes.size() && isDigit(markerBytes[digits])) {
        if (static_cast<int64_t>(digits) == maximumStartDigits) {
            return std::nullopt;
        }
        value = value * 10 + (markerBytes[digits] - '0');
        ++digits;
    }
    if (digits == 0) {
        return std::nullopt;
    }
    return value;
}

} // namespace velto::ListSyntax
