#include "markdown/incremental/ParagraphTextEdit.hpp"

#include <algorithm>
#include <vector>

#include "markdown/base/AsciiBytes.hpp"
#include "markdown/parse/InlineEngine.hpp"
#include "markdown/source/MarkdownSource.hpp"
#include "markdown/storage/EditShift.hpp"

namespace velto::ParagraphTextEdit {

namespace {

using AsciiBytes::isLetter;
bool endsLine(uint8_t byte) { return byte == '\n' || byte == '\r'; }
bool isBlankOrLineEnd(uint8_t byte) { return byte == ' ' || byte == '\t' || endsLine(byte); }

// Ends the run that an address, scheme or shortcode would have to share
// with the edit to depend on its letters: no address's host, scheme or
// shortcode holds these, and what an address needs before it is the byte
// before its own run.
bool endsWord(uint8_t byte) {
    switch (byte) {
    case ' ': case '\t': case '[': case ']': case '(': case ')': case '*': case '`': case '~':
        return true;
    default:
        return endsLine(byte);
    }
}

// Bracketed text this short is as far from the longest label after an edit
// of `EditShift::lettersLimit` letters as before it.
constexpr uint64_t shortLabelBytes = 900;

// Whether the bracket opened at `open` closes after `from` (before `to`)
// with no bracket or backslash between, a label's length limit far off and
// no callout's kind inside.
template <typename ByteAt>
bool closesShortly(uint64_t open, uint64_t from, uint64_t to, const ByteAt& at) {
    if (open + 1 < to && at(open + 1) == '!') {
        return false;
    }
    const uint64_t end = std::min(to, open + shortLabelBytes);
    for (uint64_t offset = from; offset < end; ++offset) {
        const uint8_t byte = at(offset);
        if (byte == ']') {
            return true;
        }
        if (byte == '[' || byte == '\\') {
            return false;
        }
    }
    return false;
}

} // namespace

bool keepsInlineStructure(const MarkdownSource& source, ByteRange inserted) {
    const uint64_t count = source.byteCount();
    if (inserted.count() > EditShift::lettersLimit || inserted.upperBound > count) {
        return false;
    }
    const uint64_t from = inserted.lowerBound > maximumLineBytes ? inserted.lowerBound - maximumLineBytes : 0;
    const uint64_t to = std::min(count, inserted.upperBound + maximumLineBytes);
    const std::vector<uint8_t> bytes = source.readBytes(ByteRange{from, to});
    if (bytes.size() != to - from) {
        return false;
    }
    const auto at = [&](uint64_t offset) { return bytes[static_cast<std::size_t>(offset - from)]; };

    // A space typed after a letter, before a letter or a space or the line's
    // end: no delimiter run gains or loses a letter beside it.
    const bool space = inserted.count() == 1 && at(inserted.lowerBound) == ' ';
    const bool letterBefore = inserted.lowerBound > from && isLetter(at(inserted.lowerBound - 1));
    const bool letterAfter = inserted.upperBound < to && isLetter(at(inserted.upperBound));
    if (space) {
        const bool spaceOrEndAfter = inserted.upperBound == count ||
                                     (inserted.upperBound < to && isBlankOrLineEnd(at(inserted.upperBound)));
        if (!letterBefore || !(letterAfter || spaceOrEndAfter)) {
            return false;
        }
    } else {
        for (uint64_t offset = inserted.lowerBound; offset < inserted.upperBound; ++offset) {
            if (!isLetter(at(offset))) {
                return false;
            }
        }
        if (!letterBefore && !letterAfter) {
            return false;
        }
    }

    // The line, which must lie inside what was read.
    uint64_t lineStart = inserted.lowerBound;
    while (lineStart > from && !endsLine(at(lineStart - 1))) {
        --lineStart;
    }
    uint64_t lineEnd = inserted.upperBound;
    while (lineEnd < to && !endsLine(at(lineEnd))) {
        ++lineEnd;
    }
    if ((lineStart == from && from != 0) || (lineEnd == to && to != count)) {
        return false;
    }
    for (uint64_t offset = lineStart; offset < lineEnd; ++offset) {
        const uint8_t byte = at(offset);
        if (byte == '<' || byte == '&' || byte == '\\') {
            return false;
        }
    }

    // The run of word bytes around the edit (a space splits one in two).
    uint64_t wordStart = inserted.lowerBound;
    while (wordStart > lineStart && !endsWord(at(wordStart - 1))) {
        --wordStart;
    }
    for (uint64_t offset = wordStart; offset < lineEnd && (!endsWord(at(offset)) || offset == inserted.lowerBound);
         ++offset) {
        const uint8_t byte = at(offset);
        if (byte == ':' || byte == '@' || byte == '.') {
            return false;
        }
    }
    if (space) {
        // Nor inside a destination, which a space ends, nor inside brackets.
        for (uint64_t offset = inserted.lowerBound; offset > lineStart; --offset) {
            const uint8_t byte = at(offset - 1);
            if (byte == ')') {
                break;
            }
            if (byte == '(') {
                return false;
            }
        }
    }

    // A label holds no unescaped bracket: the edit is outside every label
    // when a closing bracket, or nothing, comes first looking back; inside
    // brackets, both before and after it stay far below the longest label.
    const uint64_t reach = inserted.lowerBound > labelReachBytes ? inserted.lowerBound - labelReachBytes : 0;
    for (uint64_t offset = inserted.lowerBound; offset > std::max(reach, from); --offset) {
        const uint8_t byte = at(offset - 1);
        if (byte == ']') {
            return offset - 1 == from || at(offset - 2) != '\\';
        }
        if (byte == '\\') {
            return false;
        }
        if (byte == '[') {
            return !space && closesShortly(offset - 1, inserted.upperBound, to, at);
        }
    }
    return true;
}

bool keepsPlainText(const MarkdownSource& source, const InlineEngine& engine, ByteRange inserted) {
    uint64_t offset = inserted.lowerBound;
    while (offset < inserted.upperBound) {
        const ByteWindow window = source.bytes(ByteRange{offset, inserted.upperBound});
        if (window.isEmpty() || window.range.lowerBound != offset) {
            return false;
        }
        if (!engine.isPlainText(offset, window.range.upperBound, window)) {
            return false;
        }
        offset = window.range.upperBound;
    }
    return true;
}

} // namespace velto::ParagraphTextEdit
