/*
 * Decides which lines open and close a fenced code block. openMatch packs the fence's character,
 * run length and indent into one word, and closeMatch unpacks it, so a closing line can be judged
 * from its own bytes alone. exactTripleBacktickOpening is a separate, narrower test that works
 * straight on the source from two line offsets, without LineFacts or a prepared window.
 */
#include "markdown/features/FencedCodeBlockSyntax.hpp"

#include <array>

#include "markdown/source/ByteScanner.hpp"
#include "markdown/source/ByteSearch.hpp"
#include "markdown/syntax/MarkdownLimits.hpp"

namespace velto::FencedCodeBlockSyntax {

std::optional<OpenMatch> openMatch(const LineFacts& facts, const ByteWindow& window) {
    if (facts.isBlank() || facts.indentColumns > maximumIndentColumns) {
        return std::nullopt;
    }
    const uint64_t lineEnd = facts.lineRange.upperBound;
    const uint8_t character = window.byte(facts.indentEnd);
    if (character != backtick && character != tilde) {
        return std::nullopt;
    }
    const uint64_t run = ByteScanner::runLength(character, window, facts.indentEnd, lineEnd);
    if (run < minimumRunLength) {
        return std::nullopt;
    }
    const uint64_t runEnd = facts.indentEnd + run;
    // A backtick later on the line rules the fence out, so "```x```" opens no block. A tilde fence
    // has no such limit and may have backticks in its info string.
    if (character == backtick) {
        for (uint64_t offset = runEnd; offset < lineEnd; ++offset) {
            if (window.byte(offset) == backtick) {
                return std::nullopt;
            }
        }
    }
    uint64_t infoStart = runEnd;
    while (infoStart < lineEnd && ByteScanner::isSpaceOrTab(window.byte(infoStart))) {
        ++infoStart;
    }
    const uint64_t infoEnd = ByteScanner::trimTrailingWhitespace(window, ByteRange{infoStart, lineEnd});
    OpenMatch match;
    match.character = character;
    match.marker = ByteRange{facts.indentEnd, runEnd};
    // A bare fence, or one followed only by blanks, leaves infoString absent.
    if (infoStart < infoEnd) {
        match.infoString = ByteRange{infoStart, infoEnd};
    }
    match.stateWord = packState(character, run, facts.indentColumns);
    return match;
}

std::optional<ByteRange> closeMatch(const LineFacts& facts, const ByteWindow& window, uint64_t stateWord) {
    // The blank test comes first because a blank line has no fence byte to read at indentEnd.
    if (facts.isBlank() || facts.indentColumns >= codeIndentColumns) {
        return std::nullopt;
    }
    const FenceState fence = unpackState(stateWord);
    const uint64_t lineEnd = facts.lineRange.upperBound;
    if (window.byte(facts.indentEnd) != fence.character) {
        return std::nullopt;
    }
    const uint64_t run = ByteScanner::runLength(fence.character, window, facts.indentEnd, lineEnd);
    // The closing run may be longer but not shorter: after an opening of four backticks, three are
    // code and five close the block.
    if (run < fence.runLength) {
        return std::nullopt;
    }
    const ByteRange closing{facts.indentEnd, facts.indentEnd + run};
    // A closing fence carries no info string, so "```cpp" inside a backtick block remains code.
    if (!ByteScanner::isOnlyWhitespace(window, ByteRange{closing.upperBound, lineEnd})) {
        return std::nullopt;
    }
    return closing;
}

namespace {

// Reads single bytes of a source through windows it refills on demand.
class SourceReader {
public:
    explicit SourceReader(const MarkdownSource& source) : source_(source) {}

    // Returns none for an offset the source cannot supply. Comparing that result with a byte is
    // then simply false, so callers need no separate end test.
    std::optional<uint8_t> byte(uint64_t offset) {
        if (!window_.range.contains(offset)) {
            // The new window starts at the requested offset, so forward reads reuse it while a
            // step back loads again.
            window_ = source_.bytes(ByteRange{offset, offset + 4096});
            if (!window_.range.contains(offset)) {
                return std::nullopt;
            }
        }
        return window_.byte(offset);
    }

private:
    // Held by reference, so the source must outlive the reader.
    const MarkdownSource& source_;
    ByteWindow window_;
};

} // namespace

std::optional<TripleBacktickOpening> exactTripleBacktickOpening(uint64_t lineStart, uint64_t lineEnd,
                                                                const MarkdownSource& source) {
    // Makes the unsigned subtractions below unable to wrap and keeps the range inside the source.
    if (lineStart > lineEnd || lineEnd > source.byteCount()) {
        return std::nullopt;
    }
    SourceReader reader(source);
    uint64_t end = lineEnd;
    // Drops the carriage return of a CRLF ending, so it does not count towards the line length.
    if (end > lineStart && reader.byte(end - 1) == uint8_t{ByteScanner::carriageReturn}) {
        --end;
    }
    // Overlong lines are turned away here, before the search over the rest of the line.
    if (static_cast<int64_t>(end - lineStart) > MarkdownLimits::standard().maximumLineBytes) {
        return std::nullopt;
    }
    uint64_t offset = lineStart;
    // Only spaces count as indent, up to three. A tab or a fourth space is left in place and fails
    // the backtick test below.
    while (offset < end && offset - lineStart < 3 && reader.byte(offset) == uint8_t{ByteScanner::space}) {
        ++offset;
    }
    const ByteRange indent{lineStart, offset};
    if (end - offset < 3) {
        return std::nullopt;
    }
    for (uint64_t index = 0; index < 3; ++index) {
        if (reader.byte(offset + index) != backtick) {
            return std::nullopt;
        }
    }
    const ByteRange marker{offset, offset + 3};
    // When the marker ends the line, this reads the line ending or, at the end of the source,
    // none; neither equals a backtick.
    if (reader.byte(marker.upperBound) == backtick) {
        return std::nullopt; // four or more backticks
    }
    // The first backtick or line ending after the marker must not be a backtick on this line.
    static constexpr std::array<uint8_t, 3> stops{backtick, ByteScanner::lineFeed, ByteScanner::carriageReturn};
    // Stopping at line endings too means the first hit settles the question: "``` a`b" stops at
    // the backtick and is refused, while "```cpp" finds no stop and is accepted.
    const auto stop = ByteSearch::firstIndexOfAnyOf(stops, source, marker.upperBound, end);
    if (stop && reader.byte(*stop) == backtick) {
        return std::nullopt;
    }
    return TripleBacktickOpening{indent, marker};
}

} // namespace velto::FencedCodeBlockSyntax
