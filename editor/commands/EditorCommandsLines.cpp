/*
 * Turns line-level commands on a selection or a box into edit plans: prefixes, task boxes,
 * indentation and heading markers. Each command reads the few bytes it needs, builds byte edits in
 * the source's own offsets, works out where the selection lands and hands both to structuralPlan.
 * An empty result means there is nothing to change. The multi-line commands list their edits from
 * the last line to the first. For headings, scaleHeading reads the current level through
 * headingLevel and passes a target to setHeadingLevel; both find the marker through
 * headingMarkerPosition and measure it with atxMarkerLength.
 */
#include <algorithm>
#include <string>

#include "editor/commands/EditorCommandEdits.hpp"
#include "editor/commands/EditorCommands.hpp"
#include "editor/editing/EditorLines.hpp"
#include "editor/editing/EditorTypingCommands.hpp"
#include "markdown/syntax/MarkdownKindCategory.hpp"

namespace velto::EditorCommands {

namespace {

using EditorCommandEdits::bytesOf;
using EditorCommandEdits::mapSelection;
using EditorCommandEdits::structuralPlan;

constexpr int maximumHeadingLevel = 6;

// The innermost paragraph or heading containing an offset.
struct HeadingBlock {
    uint64_t start = 0;
    MarkdownKind kind;
};

// Considers construct spans only, since a span with a role is a token inside one. The deepest
// match wins, and at equal depth the shorter one. An offset past the end is treated as the end.
std::optional<HeadingBlock> headingBlock(uint64_t offset, const MarkdownSource& source,
                                         std::span<const SyntaxSpan> spans) {
    const uint64_t count = source.byteCount();
    const uint64_t at = std::min(offset, count);
    const SyntaxSpan* best = nullptr;
    for (const SyntaxSpan& span : spans) {
        if (span.role) continue;
        const MarkdownKindCategory category = span.kind.category();
        if (category != MarkdownKindCategory::paragraph && category != MarkdownKindCategory::heading) continue;
        // Ranges are half-open, so a caret at the very end of the text lies in none of them; a
        // block that ends there is accepted as well.
        const bool contains = (span.range.lowerBound <= at && at < span.range.upperBound) ||
                              (at == count && span.range.upperBound == at);
        if (!contains) continue;
        if (!best || span.depth > best->depth ||
            (span.depth == best->depth && span.range.count() < best->range.count())) {
            best = &span;
        }
    }
    if (!best) return std::nullopt;
    return HeadingBlock{best->range.lowerBound, best->kind};
}

// The length of an ATX marker ("#" to "######" and a space) at `position`, or 0.
uint64_t atxMarkerLength(uint64_t position, const MarkdownSource& source) {
    const uint64_t count = source.byteCount();
    if (position >= count) return 0;
    // Seven bytes at most are enough: six hashes and the space after them.
    const std::vector<uint8_t> bytes =
        source.readBytes({position, std::min(count, position + maximumHeadingLevel + 1)});
    std::size_t hashes = 0;
    while (hashes < bytes.size() && hashes < maximumHeadingLevel && bytes[hashes] == '#') ++hashes;
    // "## Title" counts two hashes and returns 3. Seven hashes stop the count at six with another
    // hash where the space must be, so the result is 0, as it is for "##" at the end of the text.
    if (hashes == 0 || hashes >= bytes.size() || bytes[hashes] != ' ') return 0;
    return hashes + 1;
}

// Where the heading marker of the block at `offset` stands, or would go.
std::optional<uint64_t> headingMarkerPosition(uint64_t offset, const MarkdownSource& source,
                                              std::span<const SyntaxSpan> spans) {
    // The parsed block decides first. The line's own prefix is consulted only where no paragraph
    // or heading covers the offset, and empty text has no position at all.
    if (auto block = headingBlock(offset, source, spans)) return block->start;
    if (source.byteCount() == 0) return std::nullopt;
    const EditorTypingCommands::LinePrefix line = EditorTypingCommands::prefix(offset, source);
    return line.headingMarker ? line.headingMarker->lowerBound : line.contentStart;
}

std::vector<uint8_t> repeated(uint8_t byte, std::size_t count) { return std::vector<uint8_t>(count, byte); }

} // namespace

// The prefix is removed only when all touched lines carry it; otherwise each of them gets one
// more. With "> ", the lines "> a" and "b" become "> > a" and "> b".
std::optional<EditPlan> toggleLinePrefix(std::string_view prefix, EditorSelection selection,
                                         const MarkdownSource& source) {
    const std::vector<uint8_t> marker = bytesOf(prefix);
    if (marker.empty()) return std::nullopt;
    const ByteRange range = selection.range();
    const std::vector<uint64_t> starts = EditorLines::lineStarts(range.lowerBound, range.upperBound, source);
    if (starts.empty()) return std::nullopt;

    const uint64_t length = marker.size();
    const bool allCarry = std::all_of(starts.begin(), starts.end(), [&](uint64_t start) {
        return EditorLines::boundedBytes({start, start + length}, source) == marker;
    });
    std::vector<ByteEdit> edits;
    edits.reserve(starts.size());
    // Going from the last line to the first keeps the offsets of the edits still to come valid
    // when they are applied in list order.
    for (auto start = starts.rbegin(); start != starts.rend(); ++start) {
        if (allCarry) {
            edits.push_back(ByteEdit{{*start, *start + length}, {}});
        } else {
            edits.push_back(ByteEdit{ByteRange::empty(*start), marker});
        }
    }
    EditorSelection after;
    if (allCarry) {
        // Ends inside a removed prefix land where it stood, never on another line.
        after = mapSelection({range.lowerBound, range.upperBound}, edits);
    } else {
        // The lower end has one inserted prefix before it and the upper end has all of them.
        // Selecting 0 to 3 of "a\nb" and adding "> " gives 2 to 7.
        after = {range.lowerBound + length, range.upperBound + length * starts.size()};
    }
    return structuralPlan(std::move(edits), after);
}

// Only the middle byte is read and replaced: "x" or "X" becomes a space, anything else becomes
// "x". The length does not change, so the old upper bound still serves as the caret. A box at 10
// to 13 has byte 11 swapped and the caret at 13.
std::optional<EditPlan> toggleTaskBox(ByteRange box, const MarkdownSource& source) {
    if (box.count() != 3) return std::nullopt;
    const uint64_t middle = box.lowerBound + 1;
    const std::vector<uint8_t> mark = EditorLines::boundedBytes({middle, middle + 1}, source);
    if (mark.size() != 1) return std::nullopt;
    const uint8_t replacement = mark[0] == 'x' || mark[0] == 'X' ? ' ' : 'x';
    return structuralPlan({ByteEdit{{middle, middle + 1}, {replacement}}}, EditorSelection::caret(box.upperBound));
}

// Takes one leading tab or up to four leading spaces from each touched line, never both. Six
// spaces leave two, and two spaces before a tab leave the tab. Lines without indentation get no
// edit.
std::optional<EditPlan> outdent(EditorSelection selection, const MarkdownSource& source) {
    constexpr uint64_t maximumSpaces = 4;
    const ByteRange range = selection.range();
    const std::vector<uint64_t> starts = EditorLines::lineStarts(range.lowerBound, range.upperBound, source);
    const uint64_t count = source.byteCount();
    std::vector<ByteEdit> edits;
    for (uint64_t start : starts) {
        const std::vector<uint8_t> lead = source.readBytes({start, std::min(count, start + maximumSpaces)});
        uint64_t removed = 0;
        if (!lead.empty() && lead[0] == '\t') {
            removed = 1;
        } else {
            while (removed < lead.size() && lead[removed] == ' ') ++removed;
        }
        if (removed > 0) edits.push_back(ByteEdit{{start, start + removed}, {}});
    }
    if (edits.empty()) return std::nullopt;
    // The loop collected edits from the top down; reversing them gives the same last-to-first
    // order that toggleLinePrefix uses.
    std::reverse(edits.begin(), edits.end());
    const EditorSelection after = mapSelection({range.lowerBound, range.upperBound}, edits);
    return structuralPlan(std::move(edits), after);
}

// The parsed level wins; the marker bytes are read only when the block has none. The marker length
// includes its space, so "### " measures 4 and gives level 3. Zero stands for no heading.
int headingLevel(uint64_t offset, const MarkdownSource& source, std::span<const SyntaxSpan> spans) {
    auto block = headingBlock(offset, source, spans);
    if (block && block->kind.headingLevel()) return *block->kind.headingLevel();
    auto position = headingMarkerPosition(offset, source, spans);
    if (!position) return 0;
    const uint64_t marker = atxMarkerLength(*position, source);
    return marker == 0 ? 0 : static_cast<int>(marker - 1);
}

// Works on the block at the focus alone; the anchor is merely moved along. A level of 0 or less
// removes the marker, and one above six is treated as six.
std::optional<EditPlan> setHeadingLevel(int level, EditorSelection selection, const MarkdownSource& source,
                                        std::span<const SyntaxSpan> spans) {
    auto position = headingMarkerPosition(selection.focus, source, spans);
    if (!position) return std::nullopt;
    const uint64_t at = *position;
    const uint64_t oldLength = atxMarkerLength(at, source);
    std::vector<uint8_t> marker;
    if (level > 0) {
        marker = repeated('#', static_cast<std::size_t>(std::min(level, maximumHeadingLevel)));
        marker.push_back(' ');
    }
    // Asking for the level already written, such as 2 where "## " stands, produces no plan.
    if (marker.size() == oldLength && EditorLines::boundedBytes({at, at + oldLength}, source) == marker) {
        return std::nullopt;
    }
    // Must be taken before the marker is moved into the edit on the next line.
    const int64_t delta = static_cast<int64_t>(marker.size()) - static_cast<int64_t>(oldLength);
    std::vector<ByteEdit> edits{ByteEdit{{at, at + oldLength}, std::move(marker)}};
    // When the marker grows, ends at or after it shift by the difference: from "# " to "### " a
    // caret at 5 goes to 7. When it shrinks, an end may lie inside the removed bytes, so mapOffset
    // places it. The lambda reads the edits by reference and has to run before they are moved into
    // the plan.
    auto moved = [&](uint64_t end) {
        if (delta < 0) return EditorCommandEdits::mapOffset(end, true, edits);
        return end >= at ? end + static_cast<uint64_t>(delta) : end;
    };
    const EditorSelection after{moved(selection.anchor), moved(selection.focus)};
    return structuralPlan(std::move(edits), after);
}

// Larger text means a smaller number. Growing goes from plain text to 6 and on down to 1, where it
// stops; shrinking goes from 1 to 6 and then to plain text, where it stops.
std::optional<EditPlan> scaleHeading(HeadingScaleDirection direction, EditorSelection selection,
                                     const MarkdownSource& source, std::span<const SyntaxSpan> spans) {
    const int level = headingLevel(selection.focus, source, spans);
    int target = 0;
    if (direction == HeadingScaleDirection::larger) {
        if (level == 1) return std::nullopt;
        target = level == 0 ? maximumHeadingLevel : level - 1;
    } else {
        if (level == 0) return std::nullopt;
        target = level >= maximumHeadingLevel ? 0 : level + 1;
    }
    return setHeadingLevel(target, selection, source, spans);
}

} // namespace velto::EditorCommands
