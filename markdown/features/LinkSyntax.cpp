/*
 * Turns link labels into lookup keys and recognizes link reference definitions in a byte window.
 * Raw label bytes go straight to the folding routine, while a label in a parsed document first has
 * the container markup on its lines blanked out. The definition parser hands a reader with a fixed
 * limit to the header's label, destination and title scanners, then applies the rules those leave
 * out: blank lines, block starts and trailing text. Nothing is kept between calls, and a failed
 * match or short read gives an empty optional.
 */
#include "markdown/features/LinkSyntax.hpp"

#include <algorithm>
#include <vector>

#include "markdown/base/Unicode.hpp"
#include "markdown/base/Utf8.hpp"
#include "markdown/features/LinkCaseFoldTable.hpp"

namespace velto::LinkSyntax {

// Whitespace is only remembered when met and written before the next visible scalar, so leading
// and trailing runs vanish and inner ones become one space: " Foo \n Bar " gives "foo bar".
std::string normalizedLabel(std::span<const uint8_t> label) {
    const std::string text = Utf8::decodeReplacingInvalid(label);
    const auto& foldings = LinkCaseFoldTable::fullFoldings();
    std::string result;
    result.reserve(text.size());
    bool pendingSpace = false;
    std::size_t offset = 0;
    const std::span<const uint8_t> bytes = Utf8::bytesOf(text);
    while (offset < bytes.size()) {
        const Utf8::DecodedScalar decoded = Utf8::decode(bytes, offset);
        offset += decoded.length;
        const char32_t scalar = decoded.scalar;
        if (scalar == U' ' || scalar == U'\t' || scalar == U'\n' || scalar == U'\r') {
            pendingSpace = !result.empty();
            continue;
        }
        if (pendingSpace) {
            result.push_back(' ');
            pendingSpace = false;
        }
        // The folding table is searched with the lowercased scalars, not with the original one.
        // Either step may yield several scalars, so the result can outgrow the reserved size.
        for (const char32_t lower : Unicode::lowercase(scalar)) {
            const auto folding = foldings.find(lower);
            if (folding == foldings.end()) {
                Utf8::append(result, lower);
                continue;
            }
            for (const char32_t folded : folding->second) {
                Utf8::append(result, folded);
            }
        }
    }
    return result;
}

bool isContainerPrefix(const SyntaxSpan& span) {
    const auto category = span.kind.category();
    return span.role && (category == MarkdownKindCategory::blockQuote || category == MarkdownKindCategory::callout ||
                         category == MarkdownKindCategory::listItem);
}

namespace {

// Calls `visit(offset)` for each byte of `range` that belongs to a container
// prefix: the markup that `spans` (span order) hold for quote markers and
// list indentation on the lines the range crosses.
template <typename Visit>
void forEachPrefixByte(ByteRange range, std::span<const SyntaxSpan> spans, Visit&& visit) {
    // The search starts at the first span beginning at or after the range's start, and the end is
    // clamped below, so visited offsets stay in the range and callers may subtract its lower bound
    // to get an index. The spans must be sorted by start.
    auto span = std::lower_bound(spans.begin(), spans.end(), range.lowerBound,
                                 [](const SyntaxSpan& candidate, uint64_t at) { return candidate.range.lowerBound < at; });
    for (; span != spans.end() && span->range.lowerBound < range.upperBound; ++span) {
        if (!isContainerPrefix(*span)) {
            continue;
        }
        const uint64_t end = std::min(span->range.upperBound, range.upperBound);
        for (uint64_t offset = span->range.lowerBound; offset < end; ++offset) {
            visit(offset);
        }
    }
}

} // namespace

std::optional<std::string> normalizedLabel(const MarkdownSource& source, ByteRange label,
                                           std::span<const SyntaxSpan> spans) {
    std::vector<uint8_t> bytes = source.readBytes(label);
    // Prefix offsets index into this buffer, so a short read is refused rather than turned into a
    // partial key.
    if (bytes.size() != label.count()) {
        return std::nullopt;
    }
    // Blanking keeps the other bytes at their offsets, and the folding then merges the blanks with
    // the line ending: `foo\n> bar` gets the same key as `foo bar`.
    forEachPrefixByte(label, spans, [&](uint64_t offset) { bytes[offset - label.lowerBound] = ' '; });
    return normalizedLabel(bytes);
}

std::optional<std::string> textWithoutContainerPrefixes(const MarkdownSource& source, ByteRange range,
                                                        std::span<const SyntaxSpan> spans) {
    const std::vector<uint8_t> bytes = source.readBytes(range);
    if (bytes.size() != range.count()) {
        return std::nullopt;
    }
    // Prefixes are flagged first and dropped afterwards, because erasing while visiting would
    // shift later offsets. Line endings stay, unlike in the key: without its `> ` prefix, `foo\n>
    // bar` reads `foo\nbar`.
    std::vector<bool> isPrefix(bytes.size(), false);
    forEachPrefixByte(range, spans, [&](uint64_t offset) { isPrefix[offset - range.lowerBound] = true; });
    std::vector<uint8_t> kept;
    kept.reserve(bytes.size());
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        if (!isPrefix[index]) {
            kept.push_back(bytes[index]);
        }
    }
    return Utf8::decodeReplacingInvalid(kept);
}

namespace {

// Reads the window, never at or past `limit`.
struct DefinitionReader {
    const ByteWindow& window;
    uint64_t limit;
    LineStartsBlock startsBlock;

    // Lets the reader serve as the byte reader of scanLabel, parseDestination and parseTitle. It
    // does not check the limit itself; they get that as their `to`.
    uint8_t operator()(uint64_t offset) const { return window.byte(offset); }

    // After one line ending at `offset` (CR LF counted once).
    uint64_t afterLineEnd(uint64_t offset) const {
        if (window.byte(offset) == '\r' && offset + 1 < limit && window.byte(offset + 1) == '\n') {
            return offset + 2;
        }
        return offset + 1;
    }
    uint64_t skipSpaces(uint64_t offset) const {
        while (offset < limit && detail::isSpaceOrTab(window.byte(offset))) {
            ++offset;
        }
        return offset;
    }
    // A line ending followed, after nothing but spaces and tabs, by another.
    bool containsBlankLine(ByteRange range) const {
        for (uint64_t offset = range.lowerBound; offset < range.upperBound;) {
            if (!detail::isLineEnd(window.byte(offset))) {
                ++offset;
                continue;
            }
            // The skipped spaces may reach past the range, so the next line ending counts only
            // inside it. In `a\n \nb` the ending at 1 leads to 3, another ending, so the answer is
            // true.
            const uint64_t next = skipSpaces(afterLineEnd(offset));
            if (next < range.upperBound && detail::isLineEnd(window.byte(next))) {
                return true;
            }
            offset = next;
        }
        return false;
    }
    // Whether a line that `range` runs onto starts a block: the paragraph
    // the definition sits in would end before it.
    bool crossesBlockStart(ByteRange range, uint64_t lineStart) const {
        // `lineStart` must be the start of the line holding the range's first byte, since the hook
        // also receives the line before each candidate. Without a hook, no line counts as a block
        // start.
        if (startsBlock == nullptr) {
            return false;
        }
        for (uint64_t offset = range.lowerBound; offset < range.upperBound; ++offset) {
            if (!detail::isLineEnd(window.byte(offset))) {
                continue;
            }
            const uint64_t next = afterLineEnd(offset);
            if (next < limit && startsBlock(window, ByteRange{next, lineEnd(next)}, ByteRange{lineStart, offset})) {
                return true;
            }
            lineStart = next;
            // The loop's increment then lands on `next`, so the LF of a CR LF is not taken for a
            // second line ending.
            offset = next - 1;
        }
        return false;
    }
    // The start of the line holding `offset`, not before `floor`.
    uint64_t lineStartBefore(uint64_t offset, uint64_t floor) const {
        while (offset > floor && !detail::isLineEnd(window.byte(offset - 1))) {
            --offset;
        }
        return offset;
    }
    // The first line ending at or after `offset`, or the limit.
    uint64_t lineEnd(uint64_t offset) const {
        while (offset < limit && !detail::isLineEnd(window.byte(offset))) {
            ++offset;
        }
        return offset;
    }
    // A title starting at `at` that closes before the limit, holds no blank
    // line and is followed on its line by nothing but spaces and tabs.
    std::optional<TitleMatch> trailingTitle(uint64_t at) const {
        const auto title = parseTitle(at, limit, *this);
        if (!title || containsBlankLine(title->title)) {
            return std::nullopt;
        }
        const uint64_t after = skipSpaces(title->end);
        if (after < limit && !detail::isLineEnd(window.byte(after))) {
            return std::nullopt;
        }
        return title;
    }
};

} // namespace

// Any failure before the title rejects the whole match. `[foo]: /url "t"` at offset 0 gives label
// 1 to 4, colon at 5, destination 7 to 11, title 12 to 15 and content end 15, upper bounds
// exclusive.
std::optional<DefinitionMatch> parseDefinition(const LineFacts& facts, const ByteWindow& window,
                                               LineStartsBlock startsBlock) {
    if (facts.isBlank() || facts.indentColumns > 3) {
        return std::nullopt;
    }
    const uint64_t limit =
        facts.startColumn == 0
            ? std::min(window.range.upperBound, facts.lineRange.lowerBound + maximumDefinitionBytes)
            : facts.lineRange.upperBound;
    const DefinitionReader reader{window, limit, startsBlock};
    const uint64_t lineStart = facts.lineRange.lowerBound;
    const uint64_t start = facts.indentEnd;
    if (window.byte(start) != openBracket || start + 1 >= limit) {
        return std::nullopt;
    }

    const auto close = scanLabel(start + 1, limit, maximumLabelBytes, reader);
    if (!close) {
        return std::nullopt;
    }
    const ByteRange label{start + 1, *close};
    bool visible = false;
    for (uint64_t offset = label.lowerBound; offset < label.upperBound && !visible; ++offset) {
        visible = !detail::isWhitespace(window.byte(offset));
    }
    if (!visible || reader.containsBlankLine(label) || reader.crossesBlockStart(label, lineStart)) {
        return std::nullopt;
    }
    // The colon must touch the bracket, so `[foo] : /url` is no definition, and something must
    // follow it before the limit.
    const uint64_t colonAt = *close + 1;
    if (colonAt >= limit || window.byte(colonAt) != colon || colonAt + 1 >= limit) {
        return std::nullopt;
    }

    uint64_t destinationStart = reader.skipSpaces(colonAt + 1);
    if (destinationStart >= limit) {
        return std::nullopt;
    }
    // The destination may stand on the next line, but a blank line there ends the attempt. The
    // label may have spanned lines, so the start of the colon's own line is looked up for the
    // hook.
    if (detail::isLineEnd(window.byte(destinationStart))) {
        const uint64_t colonLineEnd = destinationStart;
        destinationStart = reader.skipSpaces(reader.afterLineEnd(destinationStart));
        if (destinationStart >= limit || detail::isLineEnd(window.byte(destinationStart)) ||
            reader.crossesBlockStart(ByteRange{colonLineEnd, colonLineEnd + 1},
                                     reader.lineStartBefore(colonLineEnd, lineStart))) {
            return std::nullopt;
        }
    }
    const auto destination = parseDestination(destinationStart, limit, maximumDestinationBytes, reader);
    if (!destination) {
        return std::nullopt;
    }
    const bool angle = window.byte(destinationStart) == openAngle;
    // A plain destination is empty here only when it starts with an unmatched `)`. The form `<>`
    // is accepted and gives an empty range.
    if (!angle && !destination->destination) {
        return std::nullopt;
    }
    const ByteRange destinationRange =
        destination->destination.value_or(ByteRange::empty(destinationStart + (angle ? 1 : 0)));

    DefinitionMatch match{ByteRange{start, start + 1}, label,
                          ByteRange{*close, *close + 1}, ByteRange{colonAt, colonAt + 1},
                          destinationRange, std::nullopt, destination->end};

    const uint64_t lineEnd = reader.lineEnd(destination->end);
    const uint64_t afterDestination = reader.skipSpaces(destination->end);
    if (afterDestination < lineEnd) {
        // Something follows on the destination's line: it must be a title.
        if (afterDestination == destination->end) {
            return std::nullopt;
        }
        const auto title = reader.trailingTitle(afterDestination);
        // A failed title here rejects the whole definition, because text would be left over on the
        // destination's line.
        if (!title || reader.crossesBlockStart(title->title, reader.lineStartBefore(afterDestination, lineStart))) {
            return std::nullopt;
        }
        match.title = title->title;
        match.contentEnd = title->end;
        return match;
    }
    if (lineEnd < limit) {
        // A title may stand on the next line; otherwise the definition ends here.
        const uint64_t next = reader.skipSpaces(reader.afterLineEnd(lineEnd));
        if (next < limit && !detail::isLineEnd(window.byte(next)) && detail::titleCloser(window.byte(next))) {
            const auto title = reader.trailingTitle(next);
            // The range starts at the destination's line ending, so the title's first line is
            // tested as well as its later ones. If the title fails, the match stands without it
            // and `contentEnd` stays at the destination's end.
            if (title && !reader.crossesBlockStart(ByteRange{lineEnd, title->end},
                                                   reader.lineStartBefore(lineEnd, lineStart))) {
                match.title = title->title;
                match.contentEnd = title->end;
            }
        }
    }
    return match;
}

} // namespace velto::LinkSyntax
