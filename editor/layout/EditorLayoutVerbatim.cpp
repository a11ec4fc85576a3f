/*
 * Produces text rows for content shown as it stands: code blocks, plain body text and a literal
 * view of a source range. `codeBlockLines` walks a block's text spans and fills the gaps between
 * them with rows from `blankLines`, while `codeWrap` cuts long lines into pieces that fit.
 * `literalLayout` uses the same wrapping without any spans and feeds the height it measured back
 * into the shared `heights` object. The scanning loops read the source window by window and carry
 * their line state from one window to the next, so a line may span several windows.
 */
#include <algorithm>

#include "editor/layout/EditorLayout.hpp"
#include "editor/layout/EditorLayoutPass.hpp"
#include "editor/layout/EditorLineBreaking.hpp"
#include "markdown/source/ByteScanner.hpp"

namespace velto {
namespace {

using EditorLineBreaking::byteAt;
using EditorLineBreaking::scalarEnd;
using EditorLineBreaking::scalarStart;

// `offset` moved past one CR and then one LF, when there.
uint64_t pastTerminator(uint64_t offset, const MarkdownSource& source) {
    // The order matters: CR LF counts as one terminator and moves by two, a lone LF or CR moves by
    // one, and LF followed by CR moves only past the LF.
    if (byteAt(offset, source) == ByteScanner::carriageReturn) ++offset;
    if (byteAt(offset, source) == ByteScanner::lineFeed) ++offset;
    return offset;
}

} // namespace

// Returns an empty range for each line that holds nothing but spaces, tabs, carriage returns and
// prefix bytes. The range sits after the line's leading prefix, so in "> " followed by LF, with
// the prefix {0, 2}, the blank is at 2 and not at 0. A last line without LF is reported only with
// `includeFinal`.
std::vector<ByteRange> EditorLayout::blankLines(ByteRange range, const MarkdownSource& source, bool includeFinal,
                                                std::span<const ByteRange> prefixes) {
    std::vector<ByteRange> blanks;
    if (range.upperBound < range.lowerBound) return blanks;
    uint64_t lineStart = range.lowerBound;
    uint64_t contentStart = lineStart;
    bool blank = true;
    std::size_t prefix = 0;
    // The prefix cursor only moves forward. It relies on prefixes in ascending order and on
    // offsets that never go back.
    const auto inPrefix = [&](uint64_t offset) {
        while (prefix < prefixes.size() && prefixes[prefix].upperBound <= offset) ++prefix;
        return prefix < prefixes.size() && prefixes[prefix].lowerBound <= offset;
    };
    uint64_t at = range.lowerBound;
    while (at < range.upperBound) {
        const ByteWindow window = source.bytes({at, range.upperBound});
        // An empty window would leave `at` unchanged, so the loop has to stop here to end at all.
        if (window.isEmpty()) break;
        for (uint64_t offset = at; offset < window.range.upperBound; ++offset) {
            const uint8_t byte = window.byte(offset);
            if (byte == ByteScanner::lineFeed) {
                if (blank) blanks.push_back(ByteRange::empty(contentStart));
                lineStart = offset + 1;
                contentStart = lineStart;
                blank = true;
            } else if (inPrefix(offset)) {
                // Only prefix bytes that follow the line start without a gap move the content
                // start. Later ones are still ignored when judging whether the line is blank.
                if (offset == contentStart) contentStart = offset + 1;
            } else if (!ByteScanner::isSpaceOrTab(byte) && byte != ByteScanner::carriageReturn) {
                blank = false;
            }
        }
        at = window.range.upperBound;
    }
    // An empty range at the document's start holds no line; one after an LF
    // is the line a final newline opens.
    const bool startsDocument = lineStart == 0 && !range.isEmpty();
    // The rest counts as a line only if a line really begins at `lineStart`. A range that starts
    // in the middle of a line and meets no LF gives no final blank.
    if (includeFinal && blank &&
        (startsDocument || (lineStart > 0 && byteAt(lineStart - 1, source) == ByteScanner::lineFeed))) {
        blanks.push_back(ByteRange::empty(contentStart));
    }
    return blanks;
}

// Cuts `range` into consecutive pieces that fit the width, leaving no byte out. For each piece it
// probes forward in growing steps until the text is too wide, then binary-searches the last end
// that fits. A single scalar wider than the limit still becomes a piece of its own.
std::vector<EditorLayoutSegment> EditorLayout::codeWrap(ByteRange range, const MarkdownSource& source,
                                                        std::optional<int32_t> wrapWidth,
                                                        bool breakAtWhitespace) const {
    const uint64_t upper = range.upperBound;
    if (range.isEmpty()) return {{ByteRange::empty(range.lowerBound), 0}};
    const int32_t available = std::max(wrapWidth.value_or(width), 1);
    const int64_t space = std::max(measurer->spaceWidth(EditorTextStyle::code), 1);
    // The first probe reaches about four times the characters expected to fit, and at least 64
    // bytes. A width of 600 with spaces of 8 gives 75 * 4 = 300 bytes.
    const uint64_t chunk = static_cast<uint64_t>(std::max<int64_t>(std::max<int64_t>(available / space, 1) * 4, 64));
    const auto capped = [&](uint64_t from, uint64_t distance) {
        // Comparing with the remaining distance first keeps `from + distance` from overflowing or
        // passing `upper`.
        return distance >= upper - std::min(from, upper) ? upper : from + distance;
    };

    std::vector<EditorLayoutSegment> pieces;
    uint64_t start = range.lowerBound;
    while (start < upper) {
        const auto measure = [&](uint64_t end) {
            return measurer->width({start, end}, source, EditorTextStyle::code);
        };
        uint64_t lastFit = start;
        std::optional<uint64_t> end;
        std::optional<uint64_t> overflow;
        uint64_t probe = scalarStart(capped(start, chunk), start, upper, source);
        if (probe <= start) probe = scalarEnd(start, upper, source);
        while (probe <= upper) {
            if (measure(probe) > available) {
                overflow = probe;
                break;
            }
            if (probe == upper) {
                end = upper;
                break;
            }
            lastFit = probe;
            // The step equals the distance covered so far, so probes at 300, 600 and 1200 bytes
            // double the reach and a long fitting line needs few measurements.
            const uint64_t step = std::max(probe - start, chunk);
            const uint64_t next = scalarStart(capped(probe, step), start, upper, source);
            if (next <= probe) {
                end = lastFit;
                break;
            }
            probe = next;
        }
        if (!end) {
            if (overflow) {
                // Everything up to `lastFit` is known to fit and `overflow` is known not to. If 75
                // bytes fit and the probe at 300 failed, the search runs over 1 to 299 and leaves
                // `lastFit` at 75. `low` is at least 1, so `middle - 1` cannot wrap around.
                uint64_t low = lastFit + 1;
                uint64_t high = *overflow - 1;
                while (low <= high) {
                    const uint64_t middle = low + (high - low) / 2;
                    if (measure(middle) > available) {
                        high = middle - 1;
                    } else {
                        lastFit = middle;
                        low = middle + 1;
                    }
                }
            }
            // The search works on bytes and may stop inside a multi-byte scalar. Moving back to a
            // scalar start can change the measured width, so the result is measured again and
            // shortened until it fits.
            uint64_t snapped = scalarStart(lastFit, start, upper, source);
            while (snapped > start && measure(snapped) > available) {
                snapped = scalarStart(snapped - 1, start, upper, source);
            }
            end = snapped;
        }
        // Guarantees progress: when not even one scalar fits, it is taken whole. Without this the
        // outer loop would never end.
        if (*end <= start) end = scalarEnd(start, upper, source);
        if (breakAtWhitespace && *end < upper) {
            const std::vector<uint8_t> bytes = source.readBytes({start, *end});
            // Moves the cut to just after the last space or tab, which stays at the end of the
            // upper piece. If "foo barbaz" is cut after "foo barb", the pieces become "foo " and
            // "barbaz". Without whitespace the cut stays inside the word.
            for (std::size_t index = bytes.size(); index > 0; --index) {
                if (ByteScanner::isSpaceOrTab(bytes[index - 1])) {
                    end = start + index;
                    break;
                }
            }
        }
        pieces.push_back({{start, *end}, measure(*end)});
        start = *end;
    }
    return pieces;
}

// Emits the rows of a block in source order: blank lines before each text span, the text itself,
// then blank lines up to the closing fence. `previousEnd` links the steps by marking where the
// next gap starts.
void EditorLayout::codeBlockLines(Pass& pass, std::size_t index, uint16_t depth) const {
    const SyntaxSpan& block = pass.spans[index];
    const MarkdownKindCategory category = block.kind.category();
    int32_t codeX = 0;
    int64_t reserve = 0;
    const int32_t codeLine = std::max(measurer->lineHeight(EditorTextStyle::code), 0);
    // Only fenced and indented code gets the inset and the space above and below. Other blocks
    // that come through here keep both at 0.
    if (category == MarkdownKindCategory::fencedCodeBlock || category == MarkdownKindCategory::indentedCodeBlock) {
        codeX = EditorLineBreaking::clampInt32(int64_t{rhythm.codeInsetSpaces} *
                                               measurer->spaceWidth(EditorTextStyle::code));
        reserve = rhythm.codeSurfaceReserve.scale(measurer->lineHeight(EditorTextStyle::code));
    }
    pass.y = advancedY(pass.y, reserve);

    const std::size_t end = pass.descendantsEnd(index);
    std::vector<ByteRange> fences;
    for (std::size_t at = index + 1; at < end; ++at) {
        const auto role = pass.spans[at].role;
        if (role == MarkdownTokenRole::codeFenceMarker || role == MarkdownTokenRole::mathDelimiter) {
            fences.push_back(pass.spans[at].range);
        }
    }
    // The distance from the block's start to its first fence is the fence's indentation, which is
    // taken off the content lines below.
    const uint64_t fenceIndent = fences.empty() ? 0 : fences.front().lowerBound - block.range.lowerBound;
    // A second marker means the block is closed, and its content ends where the last marker
    // starts. With one marker or none the content runs to the end of the block.
    const uint64_t contentEnd = fences.size() >= 2 ? fences.back().lowerBound : block.range.upperBound;

    // The prefixes of the containers around the block (quote markers, list
    // indentation) on its lines: a line holding only those is an empty line.
    std::vector<ByteRange> prefixes;
    for (std::size_t at = index + 1; at < end; ++at)
        if (pass.spans[at].role && pass.spans[at].depth <= block.depth) prefixes.push_back(pass.spans[at].range);

    bool produced = false;
    const auto blankRows = [&](ByteRange gap) {
        for (ByteRange blank : blankLines(gap, pass.source, false, prefixes)) {
            append(pass, {blank, block.range, 0, codeLine, 0, depth, EditorTextStyle::code, codeX});
            produced = true;
        }
    };
    std::optional<uint64_t> previousEnd;
    for (std::size_t at = index + 1; at < end; ++at) {
        const SyntaxSpan& text = pass.spans[at];
        if (text.role || text.kind.category() != MarkdownKindCategory::text) continue;
        // The previous text's own line ending must be skipped, or it would count as an extra blank
        // line. In "a", LF, LF, "b" the gap starts at 2 and gives one blank row; starting at 1 it
        // would give two.
        const uint64_t gapStart = previousEnd ? pastTerminator(*previousEnd, pass.source) : block.range.lowerBound;
        blankRows({gapStart, std::max(gapStart, text.range.lowerBound)});
        uint64_t start = text.range.lowerBound;
        if (fenceIndent > 0) {
            // The window is at most `fenceIndent` bytes long, so no more spaces than that are
            // removed. Behind a fence indented by 2, a line with four leading spaces keeps two,
            // and a line with none is unchanged.
            const ByteWindow window = pass.source.bytes({start, std::min(text.range.upperBound, start + fenceIndent)});
            while (start < window.range.upperBound && window.byte(start) == ByteScanner::space) ++start;
        }
        if (overflowPolicy == EditorLayoutOverflowPolicy::preserve) {
            // Under `preserve` each text span becomes a single unwrapped row, and its width is
            // passed as 0 without being measured.
            append(pass, {{start, text.range.upperBound}, block.range, 0, codeLine, 0, depth, EditorTextStyle::code,
                          codeX});
        } else {
            const int32_t wrapWidth = std::max(availableWidth(depth) - codeX, 1);
            for (const EditorLayoutSegment& piece : codeWrap({start, text.range.upperBound}, pass.source, wrapWidth, true)) {
                append(pass, {piece.range, block.range, 0, codeLine, piece.width, depth, EditorTextStyle::code, codeX});
            }
        }
        produced = true;
        previousEnd = text.range.upperBound;
    }
    const uint64_t trailingStart = previousEnd ? pastTerminator(*previousEnd, pass.source) : block.range.lowerBound;
    blankRows({trailingStart, std::max(trailingStart, contentEnd)});
    // A block without text or blank lines still gets one empty row at its start, so it has a
    // height of at least one line.
    if (!produced) {
        const ByteRange empty = ByteRange::empty(block.range.lowerBound);
        append(pass, {empty, block.range, 0, codeLine, 0, depth, EditorTextStyle::code, codeX});
    }
    pass.y = advancedY(pass.y, reserve);
}

// Splits the range at LF into unwrapped rows. An empty range gives one empty row, but a final LF
// opens no further one: "a" followed by LF is a single row.
void EditorLayout::plainBodyLines(Pass& pass, ByteRange range, uint16_t depth) const {
    const int32_t bodyLine = std::max(measurer->lineHeight(EditorTextStyle::body), 0);
    const auto emit = [&](ByteRange line) {
        append(pass, {line, range, 0, bodyLine, measurer->width(line, pass.source, EditorTextStyle::body), depth,
                      EditorTextStyle::body, 0});
    };
    if (range.isEmpty()) {
        append(pass, {ByteRange::empty(range.lowerBound), range, 0, bodyLine, 0, depth, EditorTextStyle::body, 0});
        return;
    }
    uint64_t lineStart = range.lowerBound;
    bool previousWasReturn = false;
    uint64_t at = range.lowerBound;
    while (at < range.upperBound) {
        const ByteWindow window = pass.source.bytes({at, range.upperBound});
        if (window.isEmpty()) break;
        for (uint64_t offset = at; offset < window.range.upperBound; ++offset) {
            const uint8_t byte = window.byte(offset);
            if (byte == ByteScanner::lineFeed) {
                // Leaves the CR of a CR LF pair out of the row: "a", CR, LF, "b" gives {0, 1} and
                // {3, 4}. The flag outlives a window, so the pair is recognised even when split
                // between two. A CR without LF does not end the row.
                const bool dropReturn = previousWasReturn && offset > lineStart;
                emit({lineStart, dropReturn ? offset - 1 : offset});
                lineStart = offset + 1;
            }
            previousWasReturn = byte == ByteScanner::carriageReturn;
        }
        at = window.range.upperBound;
    }
    if (lineStart < range.upperBound) emit({lineStart, range.upperBound});
}

// Lays out `covered` as code text without looking at any markup. The rows inside get real
// positions, while the heights of the text before and after are estimates from `heights`.
EditorLayoutResult EditorLayout::literalLayout(const MarkdownSource& source, ByteRange covered) const {
    const int32_t lineHeight = measurer->lineHeight(EditorTextStyle::code);
    const int64_t startY = heights->estimatedHeight(covered.lowerBound, lineHeight);
    int64_t y = startY;
    EditorLayoutResult result{{}, {}, {}, {}, covered, 0, metrics};
    const auto wrapLine = [&](ByteRange line, ByteRange block) {
        // Wraps at the layout's own width and may cut inside words, because no wrap width is given
        // and whitespace breaking is off.
        for (const EditorLayoutSegment& piece : codeWrap(line, source, std::nullopt, false)) {
            result.lines.push_back({piece.range, block, y, lineHeight, piece.width, 0, EditorTextStyle::code, 0});
            y = advancedY(y, lineHeight);
        }
    };
    uint64_t lineStart = covered.lowerBound;
    uint64_t at = covered.lowerBound;
    while (at < covered.upperBound) {
        const ByteWindow window = source.bytes({at, covered.upperBound});
        if (window.isEmpty()) break;
        for (uint64_t offset = at; offset < window.range.upperBound; ++offset) {
            if (window.byte(offset) != ByteScanner::lineFeed) continue;
            // The row's text stops before the LF, but its block range includes it. In "ab", LF,
            // "cd" the first line is {0, 2} in block {0, 3}.
            wrapLine({lineStart, offset}, {lineStart, offset + 1});
            lineStart = offset + 1;
        }
        at = window.range.upperBound;
    }
    // Runs even when nothing is left, so a range that ends with LF, or an empty one, still gets a
    // last empty row.
    wrapLine({lineStart, std::max(lineStart, covered.upperBound)}, {lineStart, std::max(lineStart, covered.upperBound)});

    const uint64_t byteCount = source.byteCount();
    const uint64_t after = byteCount > covered.upperBound ? byteCount - covered.upperBound : 0;
    const int64_t tail = heights->estimatedHeight(after, lineHeight);
    // Records the real height of the covered bytes, without the estimated offset above them. Both
    // estimates used in this result are taken before this call. The method is const, yet this
    // changes the shared object that later layouts ask for estimates.
    heights->observe(covered.count(), advancedY(y, -startY));
    result.totalHeightEstimate = advancedY(y, tail);
    return result;
}

} // namespace velto
