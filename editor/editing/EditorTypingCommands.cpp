/*
 * Turns typing, Return and deletion into edit plans, without changing the text itself. Return and
 * deletion first build a literal plan, then try their special cases in a fixed order; the first
 * that fits wins and the literal plan is what remains. The line's structure comes from a direct
 * scan of its prefix bytes, the wider structure from the syntax spans the caller passes in. Those
 * spans must belong to the same text as the source, because their offsets are compared with the
 * caret directly. New line breaks are written as a single line feed.
 */
#include "editor/editing/EditorTypingCommands.hpp"

#include <algorithm>
#include <string>

#include "editor/editing/EditorLines.hpp"
#include "markdown/features/FencedCodeBlockSyntax.hpp"
#include "markdown/syntax/MarkdownKindCategory.hpp"
#include "markdown/syntax/MarkdownTokenRole.hpp"

namespace velto::EditorTypingCommands {

namespace {

constexpr uint8_t lineFeed = 0x0A;
constexpr uint8_t carriageReturn = 0x0D;
constexpr uint8_t space = 0x20;
constexpr uint8_t tab = 0x09;

// Byte reads of one line's prefix, a short copied block at a time. Reads
// past the end of the text read nothing.
class PrefixReader {
public:
    static constexpr uint64_t blockBytes = 256;

    explicit PrefixReader(const MarkdownSource& source) : source_(source), count_(source.byteCount()) {}

    // Keeps one block and loads a new one starting at `offset` when the wanted byte lies outside
    // it. The block starts out empty, so the first call loads too. The byte count is taken once,
    // so the source must not change while a reader is in use.
    std::optional<uint8_t> at(uint64_t offset) {
        if (offset >= count_) return std::nullopt;
        if (offset < base_ || offset >= base_ + block_.size()) {
            base_ = offset;
            block_ = source_.readBytes({offset, std::min(count_, offset + blockBytes)});
            // Guards the index below in case the source returns no bytes.
            if (block_.empty()) return std::nullopt;
        }
        return block_[static_cast<std::size_t>(offset - base_)];
    }
    bool is(uint64_t offset, uint8_t byte) {
        auto value = at(offset);
        return value && *value == byte;
    }
    bool isBlank(uint64_t offset) {
        auto value = at(offset);
        return value && (*value == space || *value == tab);
    }
    bool isDigit(uint64_t offset) {
        auto value = at(offset);
        return value && *value >= '0' && *value <= '9';
    }
    // Ends at the end of the text as well, since a read there yields no byte and so no blank. A
    // line feed is not a blank, which keeps the scan on its line.
    uint64_t skipBlanks(uint64_t offset) {
        while (isBlank(offset)) ++offset;
        return offset;
    }

private:
    const MarkdownSource& source_;
    uint64_t count_;
    uint64_t base_ = 0;
    std::vector<uint8_t> block_;
};

EditPlan plan(std::vector<ByteEdit> edits, EditorSelection after, UndoCoalescingClass coalescing,
              EditorEditPresentationIntent intent) {
    return EditPlan{std::move(edits), after, coalescing, intent};
}

// The caret goes to where the removed text began, and the deletion class marks the step for
// coalescing in the history.
EditPlan deletion(ByteRange range) {
    return plan({ByteEdit{range, {}}}, EditorSelection::caret(range.lowerBound), UndoCoalescingClass::deletion,
                EditorEditPresentationIntent::none);
}

// Spans with a role mark single tokens such as a fence or heading marker; those without one stand
// for the whole construct.
bool isConstruct(const SyntaxSpan& span) { return !span.role.has_value(); }

// The inputting range when it is an empty pair of inline markers ("``",
// "**", "****") with the caret at its middle.
std::optional<ByteRange> emptyInlinePair(std::optional<ByteRange> inputting, uint64_t caret,
                                         const MarkdownSource& source) {
    if (!inputting) return std::nullopt;
    const ByteRange pair = *inputting;
    if (pair.lowerBound > pair.upperBound || pair.upperBound > source.byteCount()) return std::nullopt;
    const uint64_t length = pair.count();
    // Two bytes are a pair of single markers, four a pair of double ones. With a range of [5, 9)
    // the caret must be at 7.
    if (length != 2 && length != 4) return std::nullopt;
    if (caret != pair.lowerBound + length / 2) return std::nullopt;
    const std::vector<uint8_t> bytes = EditorLines::boundedBytes(pair, source);
    if (bytes.size() != length) return std::nullopt;
    // Backticks count only as a pair of two; four of them are not taken as an empty pair, while
    // both two and four stars are.
    const bool backticks = length == 2 && bytes[0] == '`' && bytes[1] == '`';
    const bool stars = std::all_of(bytes.begin(), bytes.end(), [](uint8_t byte) { return byte == '*'; });
    return backticks || stars ? std::optional<ByteRange>(pair) : std::nullopt;
}

// Whether the caret ends its line: at the line feed, or at a carriage
// return just before it.
bool endsLine(uint64_t caret, uint64_t lineEnd, const MarkdownSource& source) {
    return caret == lineEnd || EditorLines::contentEnd(caret, source) == caret;
}

// Equal bounds count, so a range contains itself.
bool containsRange(ByteRange outer, ByteRange inner) {
    return outer.lowerBound <= inner.lowerBound && inner.upperBound <= outer.upperBound;
}

// The fence-closing plan: the caret ends a line that opens a fence of exactly
// three backticks just typed, and the parse shows that fence still open.
std::optional<EditPlan> closingFence(uint64_t caret, const LinePrefix& line, uint64_t lineEnd,
                                     const MarkdownSource& source, std::optional<ByteRange> inputting,
                                     std::span<const SyntaxSpan> spans, const ParseContext& parseContext) {
    if (!endsLine(caret, lineEnd, source) || !inputting) return std::nullopt;
    auto opening = FencedCodeBlockSyntax::exactTripleBacktickOpening(line.lineStart, caret, source);
    if (!opening) return std::nullopt;
    const ByteRange marker = opening->marker;
    // The inputting range must run exactly from the marker's start to the caret. This ties the
    // plan to a fence being typed now; Return after a fence that was already there does not add a
    // closing one.
    if (inputting->lowerBound != marker.lowerBound || inputting->upperBound != caret) return std::nullopt;

    auto isFenceMarker = [](const SyntaxSpan& span) {
        return span.role == MarkdownTokenRole::codeFenceMarker &&
               span.kind.category() == MarkdownKindCategory::fencedCodeBlock;
    };
    // The bytes alone are not enough: the parse must also have read this very range as a fence
    // marker, which it would not do where the backticks are plain content.
    const bool markerParsed = std::any_of(spans.begin(), spans.end(), [&](const SyntaxSpan& span) {
        return isFenceMarker(span) && span.range == marker;
    });
    if (!markerParsed) return std::nullopt;

    const SyntaxSpan* block = nullptr;
    for (const SyntaxSpan& span : spans) {
        if (!isConstruct(span) || span.kind.category() != MarkdownKindCategory::fencedCodeBlock) continue;
        if (!containsRange(span.range, marker)) continue;
        // Of nested blocks around the marker, the deepest is the one this fence belongs to.
        if (!block || span.depth > block->depth) block = &span;
    }
    if (!block) return std::nullopt;
    for (const SyntaxSpan& span : spans) {
        if (span.role == MarkdownTokenRole::codeFenceMarker && span.range != marker &&
            containsRange(block->range, span.range)) {
            return std::nullopt; // the fence is already closed
        }
    }
    const auto& entryLeaf = parseContext.entryState.openLeaf;
    if (entryLeaf && entryLeaf->category == MarkdownKindCategory::fencedCodeBlock &&
        block->range.lowerBound == parseContext.entryOffset) {
        return std::nullopt; // the block was open before the window: this line does not open it
    }

    // The closing fence and the empty line between get the opening line's indentation. For two
    // blanks and three backticks with the caret at 5, nine bytes are inserted: a feed, two blanks,
    // a feed, two blanks, three backticks. The caret lands at 5 + 1 + 2 = 8, on the empty line.
    const std::vector<uint8_t> indent = EditorLines::boundedBytes(opening->indent, source);
    std::vector<uint8_t> inserted;
    inserted.reserve(2 * indent.size() + 5);
    inserted.push_back(lineFeed);
    inserted.insert(inserted.end(), indent.begin(), indent.end());
    inserted.push_back(lineFeed);
    inserted.insert(inserted.end(), indent.begin(), indent.end());
    inserted.insert(inserted.end(), 3, '`');
    return plan({ByteEdit{ByteRange::empty(caret), std::move(inserted)}},
                EditorSelection::caret(caret + 1 + indent.size()), UndoCoalescingClass::structural,
                EditorEditPresentationIntent::authoredLineBreaks);
}

// Leaving a container on an empty line: the line's prefix from `keptEnd`
// on is dropped, a separator line keeps the containers before it (its
// trailing blanks trimmed) and the caret goes to a new line carrying them.
// Without the separator the next typed line would continue the paragraph
// above lazily and stay inside what was left.
EditPlan leavingContainer(const LinePrefix& line, uint64_t keptEnd, const MarkdownSource& source) {
    // For "> - " with keptEnd 2, the kept bytes are "> " and the separator is ">". The line's four
    // bytes become ">", a line feed and "> ", and the caret goes to the line start plus 4, still
    // inside the quote.
    std::vector<uint8_t> kept = EditorLines::boundedBytes({line.lineStart, keptEnd}, source);
    std::size_t separator = kept.size();
    while (separator > 0 && (kept[separator - 1] == space || kept[separator - 1] == tab)) --separator;
    // Without this, blanks before an outermost quote sign would be carried to the new line. The
    // result is then a single line feed, and the caret is on an unindented line.
    if (separator == 0) kept.clear(); // indentation alone is no container
    std::vector<uint8_t> inserted(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(separator));
    inserted.push_back(lineFeed);
    inserted.insert(inserted.end(), kept.begin(), kept.end());
    // Must be computed before `inserted` is moved into the edit.
    const uint64_t after = line.lineStart + inserted.size();
    return plan({ByteEdit{{line.lineStart, line.contentStart}, std::move(inserted)}}, EditorSelection::caret(after),
                UndoCoalescingClass::structural, EditorEditPresentationIntent::authoredLineBreaks);
}

// Return on a line whose content is empty: ends the list item, the quote
// level or the indentation. Nothing when the line carries none of them.
std::optional<EditPlan> endingEmptyLine(uint64_t caret, const LinePrefix& line, const MarkdownSource& source) {
    const auto none = EditorEditPresentationIntent::none;
    const auto structural = UndoCoalescingClass::structural;
    if (line.listMarker) {
        // A deeply indented item moves out by four bytes instead of ending. "    - " with the
        // caret at 6 loses [0, 4), which leaves "- " and the caret at 2.
        if (line.indent.count() > 3) {
            const uint64_t end = line.indent.upperBound;
            return plan({ByteEdit{{end - 4, end}, {}}}, EditorSelection::caret(EditorLines::shiftedOffset(caret, -4)),
                        structural, none);
        }
        // Without quotes nothing of the line is kept, so the item's indentation goes with its
        // marker. With quotes, everything before the marker is kept.
        return leavingContainer(line, line.quotes.empty() ? line.lineStart : line.listMarker->lowerBound, source);
    }
    if (!line.quotes.empty()) return leavingContainer(line, line.quotes.back().lowerBound, source);
    // An indented line with an empty heading is left to the caller, which goes on to its later
    // cases.
    if (!line.indent.isEmpty() && !line.headingMarker) {
        return plan({ByteEdit{line.indent, {}}}, EditorSelection::caret(line.lineStart), structural, none);
    }
    return std::nullopt;
}

// Where Return at the end of a setext heading's text goes: the end of its
// underline (before a carriage return there), so that the new line starts a
// paragraph after the heading instead of adding a line to it.
std::optional<uint64_t> setextUnderlineEnd(uint64_t caret, uint64_t lineEnd, const MarkdownSource& source,
                                           std::span<const SyntaxSpan> spans) {
    // An underline needs a line below, so a caret on the last line has none.
    if (!endsLine(caret, lineEnd, source) || lineEnd >= source.byteCount()) return std::nullopt;
    for (const SyntaxSpan& heading : spans) {
        if (!isConstruct(heading) || heading.kind.category() != MarkdownKindCategory::heading) continue;
        // The heading must hold the caret and reach beyond this line; a heading written with
        // leading number signs ends on its own line and fails the second test.
        if (heading.range.lowerBound > caret || heading.range.upperBound <= lineEnd) continue;
        for (const SyntaxSpan& marker : spans) {
            if (marker.role != MarkdownTokenRole::headingMarker || !containsRange(heading.range, marker.range)) continue;
            // The marker must stand on the line directly below. In a heading with several lines of
            // text, this accepts the last text line only.
            if (marker.range.lowerBound <= lineEnd ||
                EditorLines::lineStart(marker.range.lowerBound, source) != lineEnd + 1)
                continue;
            // For "Title", a feed, "===" and a marker of [6, 9), the caret at 5 gives 9, and the
            // new line starts after the underline.
            return EditorLines::contentEnd(marker.range.upperBound, source);
        }
    }
    return std::nullopt;
}

// Return that continues the line's prefix on a new line.
EditPlan continuedPrefix(uint64_t caret, const LinePrefix& line, const MarkdownSource& source) {
    // A heading marker is left out, as the line after a heading is not another heading; quotes and
    // indentation before it are still repeated.
    const uint64_t end = line.headingMarker ? line.headingMarker->lowerBound : line.contentStart;
    std::vector<uint8_t> prefixBytes = EditorLines::boundedBytes({line.lineStart, end}, source);
    if (line.taskMarker) {
        // The new task starts unchecked, so "- [x] " continues as "- [ ] ". This has to come
        // before the number is changed: in "9. [x] " the box is at index 4, but it would be at 5
        // once the number had become 10.
        const uint64_t box = line.taskMarker->lowerBound + 1 - line.lineStart;
        if (box < prefixBytes.size()) prefixBytes[static_cast<std::size_t>(box)] = space;
    }
    if (line.listMarker && line.ordinalValue && line.ordinalDelimiter) {
        const std::size_t markerStart = static_cast<std::size_t>(line.listMarker->lowerBound - line.lineStart);
        std::size_t digitsEnd = markerStart;
        while (digitsEnd < prefixBytes.size() && prefixBytes[digitsEnd] != *line.ordinalDelimiter) ++digitsEnd;
        // The next number replaces the digits and keeps the delimiter: "9) " becomes "10) ". It is
        // written from the value, so leading zeros are not carried over.
        const std::string next = std::to_string(*line.ordinalValue + 1);
        prefixBytes.erase(prefixBytes.begin() + static_cast<std::ptrdiff_t>(markerStart),
                          prefixBytes.begin() + static_cast<std::ptrdiff_t>(digitsEnd));
        prefixBytes.insert(prefixBytes.begin() + static_cast<std::ptrdiff_t>(markerStart), next.begin(), next.end());
    }
    std::vector<uint8_t> inserted;
    inserted.reserve(prefixBytes.size() + 1);
    inserted.push_back(lineFeed);
    inserted.insert(inserted.end(), prefixBytes.begin(), prefixBytes.end());
    // The caret goes behind the repeated prefix, directly before the text that moved to the new
    // line.
    const uint64_t after = caret + inserted.size();
    return plan({ByteEdit{ByteRange::empty(caret), std::move(inserted)}}, EditorSelection::caret(after),
                UndoCoalescingClass::structural, EditorEditPresentationIntent::authoredLineBreaks);
}

// Deleting one visible character of inline code, or the whole span when it
// is the last one.
std::optional<EditPlan> inlineCodeDeletion(uint64_t caret, bool forward, uint64_t destination,
                                           std::span<const EditorInlineCodePresentation> presentations) {
    const EditorInlineCodePresentation* found = nullptr;
    for (const EditorInlineCodePresentation& code : presentations) {
        // The caret has to sit on the outer side of a marker: before the opening one when deleting
        // forward, behind the closing one when deleting backward.
        if (forward ? code.openingMarker.lowerBound == caret : code.closingMarker.upperBound == caret) {
            found = &code;
            break;
        }
    }
    if (!found) return std::nullopt;
    const ByteRange visible = found->visibleContent;
    // With no visible content there is no character to remove, so the caller's later cases decide.
    if (visible.isEmpty()) return std::nullopt;
    if (forward) {
        // The destination must lie inside the visible content and differ from its near edge, or
        // the deletion would be empty or reach into other text.
        if (!(visible.lowerBound < destination && destination <= visible.upperBound)) return std::nullopt;
        return deletion(destination == visible.upperBound ? found->range : ByteRange{visible.lowerBound, destination});
    }
    if (!(visible.lowerBound <= destination && destination < visible.upperBound)) return std::nullopt;
    // For code over [0, 4) with visible content [1, 3), deleting backward to 2 removes [2, 3) and
    // keeps the markers. Deleting back to 1 would leave an empty pair, so all of [0, 4) goes.
    return deletion(destination == visible.lowerBound ? found->range : ByteRange{destination, visible.upperBound});
}

// The atom of an image: the shortest link that holds the image and nothing
// else outside it, or the image itself. Spans with the link's own range (a
// paragraph that is only the link) enclose the link rather than sit in it.
ByteRange atomOf(std::size_t imageIndex, std::span<const SyntaxSpan> spans) {
    const ByteRange image = spans[imageIndex].range;
    std::optional<ByteRange> best;
    for (std::size_t index = 0; index < spans.size(); ++index) {
        const SyntaxSpan& link = spans[index];
        if (!isConstruct(link) || link.kind.category() != MarkdownKindCategory::link) continue;
        if (!containsRange(link.range, image)) continue;
        // A link no shorter than the best one so far cannot win, which saves the scan of all spans
        // below.
        if (best && best->count() <= link.range.count()) continue;
        bool onlyImage = true;
        for (std::size_t other = 0; other < spans.size() && onlyImage; ++other) {
            const SyntaxSpan& span = spans[other];
            if (other == index || !isConstruct(span) || span.range == link.range) continue;
            // A construct inside the link but not inside the image means that the link holds more
            // than the image. Constructs within the image itself do not count against it.
            if (containsRange(link.range, span.range) && !containsRange(image, span.range)) onlyImage = false;
        }
        if (onlyImage) best = link.range;
    }
    return best.value_or(image);
}

std::optional<EditPlan> atomDeletion(uint64_t caret, bool forward, std::span<const SyntaxSpan> spans) {
    for (std::size_t index = 0; index < spans.size(); ++index) {
        const SyntaxSpan& image = spans[index];
        if (!isConstruct(image) || image.kind.category() != MarkdownKindCategory::image) continue;
        const ByteRange atom = atomOf(index, spans);
        // The link's own brackets separate the image's edges from the atom's, so a caret at either
        // edge counts. For "[![a](b)](c)" the image is [1, 8) and the link [0, 12); deleting
        // backward from 8 or from 12 removes all twelve bytes.
        const bool applies = forward ? (caret == image.range.lowerBound || caret == atom.lowerBound)
                                     : (caret == image.range.upperBound || caret == atom.upperBound);
        if (applies) return deletion(atom);
    }
    return std::nullopt;
}

} // namespace

// Replaces the selected range, or inserts at the caret, and puts the caret behind the new bytes.
// Nothing in the bytes is interpreted or changed.
EditPlan literalInsertion(std::vector<uint8_t> bytes, EditorSelection selection, UndoCoalescingClass coalescing,
                          EditorEditPresentationIntent presentationIntent) {
    const ByteRange range = selection.range();
    const uint64_t after = range.lowerBound + bytes.size();
    return plan({ByteEdit{range, std::move(bytes)}}, EditorSelection::caret(after), coalescing, presentationIntent);
}

EditPlan literalReplacement(ByteRange range, std::vector<uint8_t> bytes, EditorSelection selectionAfter,
                            UndoCoalescingClass coalescing) {
    return plan({ByteEdit{range, std::move(bytes)}}, selectionAfter, coalescing, EditorEditPresentationIntent::none);
}

std::optional<EditPlan> literalDeletion(EditorSelection selection, const MarkdownSource& source,
                                        uint64_t destination) {
    // A selection is removed as it stands, and the destination is then ignored.
    if (!selection.isCaret()) return deletion(selection.range());
    const uint64_t count = source.byteCount();
    const uint64_t focus = std::min(selection.focus, count);
    const uint64_t target = std::min(destination, count);
    // There is nothing to delete, as when deleting backward at the start of the text. No plan is
    // returned, since an empty edit would still become an undo step.
    if (focus == target) return std::nullopt;
    return deletion({std::min(focus, target), std::max(focus, target)});
}

// Reads the line from its start in the order indentation, quotes, then a heading or a list marker,
// then a task box. Each part begins where the one before ended, and contentStart is set on every
// way out. For "> - [x] do" the quote is [0, 2), the list marker [2, 4), the task marker [4, 8)
// and the content starts at 8.
LinePrefix prefix(uint64_t offset, const MarkdownSource& source) {
    LinePrefix line;
    line.lineStart = EditorLines::lineStart(offset, source);
    PrefixReader reader(source);
    uint64_t p = reader.skipBlanks(line.lineStart);
    line.indent = {line.lineStart, p};

    while (reader.is(p, '>')) {
        uint64_t end = p + 1;
        // One space belongs to the quote sign. Further blanks are skipped but lie outside the
        // quote's range, so they are not counted as part of it.
        if (reader.is(end, space)) ++end;
        line.quotes.push_back({p, end});
        p = reader.skipBlanks(end);
    }

    if (reader.is(p, '#')) {
        // At most six signs are taken. With seven, the byte after the sixth is another sign and
        // not a space, so the line has no heading marker and its content starts at the first sign.
        uint64_t hashes = 0;
        while (hashes < 6 && reader.is(p + hashes, '#')) ++hashes;
        if (reader.is(p + hashes, space)) {
            line.headingMarker = ByteRange{p, p + hashes + 1};
            line.contentStart = p + hashes + 1;
        } else {
            line.contentStart = p;
        }
        return line;
    }

    uint64_t markerEnd = 0;
    // The blank after the bullet is required; this keeps "-x" and "**bold**" from being read as
    // list items. All blanks that follow belong to the marker's range.
    if ((reader.is(p, '*') || reader.is(p, '+') || reader.is(p, '-')) && reader.isBlank(p + 1)) {
        markerEnd = reader.skipBlanks(p + 2);
    } else if (reader.isDigit(p)) {
        uint64_t digits = 0;
        int64_t number = 0;
        // Stops after nine digits, so the number stays below a thousand million. With a tenth
        // digit the delimiter test fails and the line counts as plain content.
        while (digits < 9 && reader.isDigit(p + digits)) {
            number = number * 10 + (*reader.at(p + digits) - '0');
            ++digits;
        }
        const uint64_t delimiter = p + digits;
        if ((reader.is(delimiter, '.') || reader.is(delimiter, ')')) && reader.isBlank(delimiter + 1)) {
            markerEnd = reader.skipBlanks(delimiter + 2);
            // The value and the delimiter are set only together with a list marker;
            // continuedPrefix relies on finding that delimiter behind the digits.
            line.ordinalValue = number;
            line.ordinalDelimiter = *reader.at(delimiter);
        } else {
            line.contentStart = p;
            return line;
        }
    } else {
        line.contentStart = p;
        return line;
    }
    line.listMarker = ByteRange{p, markerEnd};

    const uint64_t q = markerEnd;
    // The box needs a space behind it. "[x]" at the very end of a line is therefore content and
    // not a task marker.
    if (reader.is(q, '[') && (reader.is(q + 1, space) || reader.is(q + 1, 'x') || reader.is(q + 1, 'X')) &&
        reader.is(q + 2, ']') && reader.is(q + 3, space)) {
        const uint64_t end = reader.skipBlanks(q + 4);
        line.taskMarker = ByteRange{q, end};
        line.contentStart = end;
    } else {
        line.contentStart = q;
    }
    return line;
}

bool lineIsCode(uint64_t offset, const MarkdownSource& source, std::span<const SyntaxSpan> spans) {
    const uint64_t clamped = std::min(offset, source.byteCount());
    const uint64_t start = EditorLines::lineStart(clamped, source);
    const uint64_t end = EditorLines::lineEnd(clamped, source);
    return std::any_of(spans.begin(), spans.end(), [&](const SyntaxSpan& span) {
        if (!isConstruct(span)) return false;
        const MarkdownKindCategory category = span.kind.category();
        if (category != MarkdownKindCategory::fencedCodeBlock && category != MarkdownKindCategory::indentedCodeBlock)
            return false;
        // The block must cover the whole line without its line feed. Inline code does not count,
        // nor does a block that starts after the line's first byte.
        return span.range.lowerBound <= start && span.range.upperBound >= end;
    });
}

EditPlan contextualReturn(EditorSelection selection, const MarkdownSource& source,
                          std::optional<ByteRange> inputting, std::span<const SyntaxSpan> spans,
                          const ParseContext& parseContext) {
    const ByteRange selected = selection.range();
    EditPlan fallback = plan({ByteEdit{selected, {lineFeed}}}, EditorSelection::caret(selected.lowerBound + 1),
                             UndoCoalescingClass::structural, EditorEditPresentationIntent::authoredLineBreaks);
    // With text selected, Return only replaces it by a line feed; the cases below depend on a
    // single caret position.
    if (!selection.isCaret()) return fallback;
    const uint64_t caret = std::min(selection.focus, source.byteCount());

    if (auto pair = emptyInlinePair(inputting, caret, source)) {
        // Return inside an empty pair gives up the formatting: the line feed replaces the markers
        // instead of splitting them over two lines.
        return plan({ByteEdit{*pair, {lineFeed}}}, EditorSelection::caret(pair->lowerBound + 1),
                    UndoCoalescingClass::structural, EditorEditPresentationIntent::authoredLineBreaks);
    }

    const LinePrefix line = prefix(caret, source);
    const uint64_t lineEnd = EditorLines::lineEnd(caret, source);
    // This has to come before the code test below. The line of an opening fence can itself be
    // covered by the block that the parse reports, and Return would then add just a line feed.
    if (auto fence = closingFence(caret, line, lineEnd, source, inputting, spans, parseContext)) return *fence;

    // Inside the prefix, or in code, bytes such as "- " must not be repeated, so a plain line
    // break is used.
    if (caret < line.contentStart || lineIsCode(caret, source, spans)) return fallback;
    if (lineEnd <= line.contentStart) {
        if (auto ending = endingEmptyLine(caret, line, source)) return *ending;
    }
    if (auto underlineEnd = setextUnderlineEnd(caret, lineEnd, source, spans)) {
        return plan({ByteEdit{ByteRange::empty(*underlineEnd), {lineFeed}}}, EditorSelection::caret(*underlineEnd + 1),
                    UndoCoalescingClass::structural, EditorEditPresentationIntent::authoredLineBreaks);
    }
    // On a line without a prefix this adds only the line feed, so ordinary text needs no case of
    // its own.
    return continuedPrefix(caret, line, source);
}

// Handles typing a closing fence by hand when the same fence already stands on the next line, as
// after closingFence wrote one. The line being typed is removed and the caret moves to the end of
// the existing fence, so the block does not get two.
std::optional<EditPlan> closingFenceStepOver(std::span<const uint8_t> typed, EditorSelection selection,
                                             const MarkdownSource& source, std::span<const SyntaxSpan> spans) {
    if (!selection.isCaret() || typed.empty()) return std::nullopt;
    const uint8_t fence = typed.front();
    if (fence != FencedCodeBlockSyntax::backtick && fence != FencedCodeBlockSyntax::tilde) return std::nullopt;
    if (!std::ranges::all_of(typed, [&](uint8_t byte) { return byte == fence; })) return std::nullopt;
    const uint64_t caret = selection.focus;
    const uint64_t count = source.byteCount();
    // At the end of the text there is no next line to step onto.
    if (caret >= count) return std::nullopt;
    const uint64_t lineStart = EditorLines::lineStart(caret, source);
    const uint64_t lineEnd = EditorLines::lineEnd(caret, source);
    if (!endsLine(caret, lineEnd, source) || lineEnd == count) return std::nullopt;

    // The line as it would read, and the next line without its ending.
    std::vector<uint8_t> typedLine = EditorLines::boundedBytes({lineStart, caret}, source);
    typedLine.insert(typedLine.end(), typed.begin(), typed.end());
    const uint64_t nextStart = lineEnd + 1;
    const uint64_t nextEnd = EditorLines::lineEnd(nextStart, source);
    std::vector<uint8_t> nextLine = EditorLines::boundedBytes({nextStart, nextEnd}, source);
    // The typed line was read only up to the caret, so the next line has to lose its carriage
    // return before the two can be compared.
    if (!nextLine.empty() && nextLine.back() == carriageReturn) nextLine.pop_back();
    // The lines must match byte for byte, indentation included. The fence thus appears only when
    // its last character is typed; with "``" before a line of three backticks, one more backtick
    // completes it.
    if (typedLine != nextLine) return std::nullopt;
    // The typed bytes are fence characters, so the search always finds one. What stands before it
    // must be a few spaces, and what follows only fence characters.
    const auto run = std::ranges::find(typedLine, fence);
    if (run - typedLine.begin() > FencedCodeBlockSyntax::maximumIndentColumns ||
        !std::all_of(typedLine.begin(), run, [](uint8_t byte) { return byte == space; }) ||
        !std::all_of(run, typedLine.end(), [&](uint8_t byte) { return byte == fence; }) ||
        static_cast<uint64_t>(typedLine.end() - run) < FencedCodeBlockSyntax::minimumRunLength)
        return std::nullopt;

    // The next line must close the fenced block the caret's line lies in.
    const SyntaxSpan* block = nullptr;
    for (const SyntaxSpan& span : spans) {
        if (!isConstruct(span) || span.kind.category() != MarkdownKindCategory::fencedCodeBlock) continue;
        if (!containsRange(span.range, {lineStart, nextEnd})) continue;
        if (!block || span.depth > block->depth) block = &span;
    }
    // A block that starts on this line is being opened here, not closed, so the typed fence must
    // be kept.
    if (!block || block->range.lowerBound >= lineStart) return std::nullopt;
    const bool closes = std::ranges::any_of(spans, [&](const SyntaxSpan& span) {
        return span.role == MarkdownTokenRole::codeFenceMarker && containsRange(block->range, span.range) &&
               span.range.lowerBound >= nextStart && span.range.upperBound <= nextEnd;
    });
    if (!closes) return std::nullopt;
    // Removes the caret's line with its ending, and the next line moves up to lineStart. With
    // lineStart 9, two backticks, a feed at 11 and the fence at 12, the edit deletes [9, 12) and
    // the caret lands at 12, behind the fence.
    return plan({ByteEdit{{lineStart, nextStart}, {}}}, EditorSelection::caret(lineStart + typedLine.size()),
                UndoCoalescingClass::structural, EditorEditPresentationIntent::none);
}

std::optional<EditPlan> contextualDeletion(EditorSelection selection, const MarkdownSource& source,
                                           LiteralDeletionDirection direction, uint64_t destination,
                                           std::span<const SyntaxSpan> spans, bool visualAtoms,
                                           std::optional<ByteRange> inputting,
                                           std::optional<uint64_t> visibleCharacterDestination,
                                           std::span<const EditorInlineCodePresentation> inlineCodePresentations) {
    std::optional<EditPlan> fallback = literalDeletion(selection, source, destination);
    const bool backward = direction == LiteralDeletionDirection::backwardCharacter;
    const bool forward = direction == LiteralDeletionDirection::forwardCharacter;
    const uint64_t caret = std::min(selection.focus, source.byteCount());
    // Selections, directions other than a single character, and lines of code keep the literal
    // result, as nothing on them is treated as a marker.
    if (!selection.isCaret() || !(backward || forward) || lineIsCode(caret, source, spans)) return fallback;

    // Deleting in the middle of an empty pair removes both halves, so no single marker is left
    // behind. It works in both directions and before the visual cases.
    if (auto pair = emptyInlinePair(inputting, caret, source)) return deletion(*pair);

    if (visualAtoms && visibleCharacterDestination) {
        // When no code span fits, the image case below still gets its turn.
        if (auto code = inlineCodeDeletion(caret, forward, *visibleCharacterDestination, inlineCodePresentations))
            return code;
    }
    if (visualAtoms) {
        if (auto atom = atomDeletion(caret, forward, spans)) return atom;
    }
    if (!backward) return fallback;

    const LinePrefix line = prefix(caret, source);
    // An empty item with the caret right behind its marker is removed in one step, not blank by
    // blank.
    if (line.listMarker && caret == line.contentStart && caret == EditorLines::lineEnd(caret, source) &&
        line.listMarker->lowerBound < caret) {
        uint64_t target = 0;
        if (!line.quotes.empty()) {
            // Inside a quote only the marker goes: "> - " with the caret at 4 loses [2, 4) and the
            // quote remains.
            target = line.quotes.back().upperBound;
        } else if (line.lineStart > 0) {
            // Otherwise the line feed before the line goes too. For "a", a feed and "- ", the line
            // starts at 2, so [1, 4) is deleted and the caret ends up behind "a". On the first
            // line the target stays 0.
            target = line.lineStart - 1;
        }
        if (target == caret) return std::nullopt;
        return deletion({target, caret});
    }
    return fallback;
}

} // namespace velto::EditorTypingCommands
