/*
 * Plans list edits over the lines a selection touches: shifting items in or out and switching list
 * markers on, off or to another style. Each planner collects byte edits in ascending source order
 * and hands them to listPlan, which maps the selection through them and reverses them for the
 * final plan. Indent and outdent take their lines from listLines, which rejects the whole
 * selection if one line does not qualify, while toggle recognises markers itself through marker().
 * A planner with nothing to change returns no plan.
 */
#include "editor/commands/features/ListEditing.hpp"

#include <string>
#include <vector>

#include "editor/commands/EditorCommandEdits.hpp"
#include "editor/editing/EditorLines.hpp"
#include "editor/editing/EditorTypingCommands.hpp"
#include "markdown/features/ListSyntax.hpp"

namespace velto {

namespace {

using EditorCommandEdits::bytesOf;

constexpr bool isBlank(uint8_t byte) { return byte == ' ' || byte == '\t'; }
constexpr std::size_t indentSpaces = 4;
// A longer run of digits is not taken as an ordinal, so marker() finds nothing in "1234567890. a".
constexpr std::size_t maximumOrdinalDigits = 9;

std::vector<uint64_t> touchedLines(EditorSelection selection, const MarkdownSource& source) {
    const ByteRange range = selection.range();
    return EditorLines::lineStarts(range.lowerBound, range.upperBound, source);
}

// An offset carried through edits listed in ascending order: an offset inside
// a replaced range goes to the end of the replacement, an insertion at the
// offset moves it behind the inserted bytes.
uint64_t mappedOffset(uint64_t offset, std::span<const ByteEdit> ascending) {
    // Sums the size changes of the edits already passed. With four spaces inserted at 0 and again
    // at 10, an offset of 12 becomes 20.
    int64_t delta = 0;
    for (const ByteEdit& edit : ascending) {
        const ByteRange replaced = edit.replacedRange;
        if (offset < replaced.lowerBound) break;
        // The range's first byte counts as inside: for [4, 8) replaced by two bytes, offsets 4 to
        // 7 all land on 6 when no earlier edit shifted them.
        if (!replaced.isEmpty() && offset < replaced.upperBound) {
            return EditorLines::shiftedOffset(replaced.lowerBound, delta) + edit.replacement.size();
        }
        delta += edit.delta();
    }
    return EditorLines::shiftedOffset(offset, delta);
}

// The plan of edits built in ascending order, with the selection mapped through them.
std::optional<EditPlan> listPlan(std::vector<ByteEdit> ascending, EditorSelection selection) {
    if (ascending.empty()) return std::nullopt;
    // Mapping must come before the reversal, whose move iterators take the replacement bytes out
    // of `ascending`.
    const EditorSelection after(mappedOffset(selection.anchor, ascending), mappedOffset(selection.focus, ascending));
    std::vector<ByteEdit> descending(std::make_move_iterator(ascending.rbegin()),
                                     std::make_move_iterator(ascending.rend()));
    return EditorCommandEdits::structuralPlan(std::move(descending), after);
}

// The prefixes of the touched lines, or nothing when one of them holds no
// list item or lies in code.
std::optional<std::vector<EditorTypingCommands::LinePrefix>> listLines(EditorSelection selection,
                                                                      const MarkdownSource& source,
                                                                      std::span<const SyntaxSpan> spans) {
    const std::vector<uint64_t> starts = touchedLines(selection, source);
    if (starts.empty()) return std::nullopt;
    std::vector<EditorTypingCommands::LinePrefix> lines;
    lines.reserve(starts.size());
    for (uint64_t start : starts) {
        EditorTypingCommands::LinePrefix line = EditorTypingCommands::prefix(start, source);
        if (!line.listMarker || EditorTypingCommands::lineIsCode(start, source, spans)) return std::nullopt;
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace

std::optional<EditPlan> ListEditing::indent(EditorSelection selection, const MarkdownSource& source,
                                            std::span<const SyntaxSpan> spans) {
    auto lines = listLines(selection, source, spans);
    if (!lines) return std::nullopt;
    std::vector<ByteEdit> edits;
    for (const auto& line : *lines) {
        // Inserting at the marker, not at the line start, keeps quote markers in front of the new
        // spaces.
        edits.push_back({ByteRange::empty(line.listMarker->lowerBound), std::vector<uint8_t>(indentSpaces, ' ')});
    }
    return listPlan(std::move(edits), selection);
}

std::optional<EditPlan> ListEditing::outdent(EditorSelection selection, const MarkdownSource& source,
                                             std::span<const SyntaxSpan> spans) {
    auto lines = listLines(selection, source, spans);
    if (!lines) return std::nullopt;
    std::vector<ByteEdit> edits;
    for (const auto& line : *lines) {
        // The lowest offset outdent may delete from: the end of the last quote marker, or the line
        // start where there is none.
        const uint64_t floor = line.quotes.empty() ? line.lineStart : line.quotes.back().upperBound;
        const uint64_t markerStart = line.listMarker->lowerBound;
        if (floor >= markerStart) continue;
        const std::vector<uint8_t> before = source.readBytes({floor, markerStart});
        // A short read would misplace the bytes counted back from the marker, so the line is left
        // alone.
        if (before.size() != markerStart - floor) continue;
        // Only the tab right before the marker goes; blanks further left stay.
        if (before.back() == '\t') {
            edits.push_back({{markerStart - 1, markerStart}, {}});
            continue;
        }
        std::size_t spaces = 0;
        // Counts back from the marker and stops at four, at a byte that is not a space or at the
        // floor. Six spaces leave two; a tab followed by two spaces loses just the two spaces.
        while (spaces < indentSpaces && spaces < before.size() && before[before.size() - 1 - spaces] == ' ') {
            ++spaces;
        }
        if (spaces == 0) continue;
        edits.push_back({{markerStart - spaces, markerStart}, {}});
    }
    return listPlan(std::move(edits), selection);
}

std::optional<ListEditing::Marker> ListEditing::marker(uint64_t start, uint64_t end, const MarkdownSource& source) {
    if (start >= end) return std::nullopt;
    const std::vector<uint8_t> bytes = source.readBytes({start, end});
    // Past the end this gives -1, which equals no byte, so the checks below need no length tests.
    const auto at = [&](std::size_t index) -> int { return index < bytes.size() ? bytes[index] : -1; };
    const auto blanksFrom = [&](std::size_t index) {
        while (index < bytes.size() && isBlank(bytes[index])) ++index;
        return index;
    };
    const auto isBlankAt = [&](std::size_t index) { return index < bytes.size() && isBlank(bytes[index]); };

    // A bullet needs a blank behind it, so "-x" and "---" fall through to the digit test and yield
    // no marker.
    if (ListSyntax::isBullet(bytes[0]) && isBlankAt(1)) {
        const std::size_t box = blanksFrom(1);
        const int mark = at(box + 1);
        // For "- [x] a" the box starts at 2 and the range covers six bytes. Without a blank after
        // the bracket, as in "- [x]", the line counts as a plain bullet whose range is two bytes.
        if (at(box) == '[' && (mark == ' ' || mark == 'x' || mark == 'X') && at(box + 2) == ']' &&
            isBlankAt(box + 3)) {
            return Marker{ListEditStyle::task, {start, start + blanksFrom(box + 3)}};
        }
        return Marker{ListEditStyle::unordered, {start, start + box}};
    }
    std::size_t digits = 0;
    while (digits < bytes.size() && ListSyntax::isDigit(bytes[digits])) ++digits;
    if (digits == 0 || digits > maximumOrdinalDigits) return std::nullopt;
    const int delimiter = at(digits);
    // In "12. a" the delimiter is at 2 and the blank at 3, so the range covers four bytes.
    if ((delimiter != ListSyntax::dot && delimiter != ListSyntax::parenthesis) || !isBlankAt(digits + 1)) {
        return std::nullopt;
    }
    return Marker{ListEditStyle::ordered, {start, start + blanksFrom(digits + 1)}};
}

std::optional<EditPlan> ListEditing::toggle(ListEditStyle style, EditorSelection selection,
                                            const MarkdownSource& source) {
    struct TouchedLine {
        uint64_t contentStart = 0;
        std::optional<Marker> found;
    };
    std::vector<TouchedLine> lines;
    for (uint64_t start : touchedLines(selection, source)) {
        const uint64_t end = EditorLines::lineEnd(start, source);
        const std::optional<uint64_t> first =
            source.scanForward(start, [](uint8_t byte) { return !isBlank(byte); });
        const std::vector<uint8_t> firstByte = first ? source.readBytes({*first, *first + 1}) : std::vector<uint8_t>{};
        const bool blank = firstByte.empty() || firstByte[0] == '\n' || firstByte[0] == '\r';
        // Blank lines inside a selection get no marker and take no number, but a caret on a blank
        // line can still start a list there.
        if (blank && !selection.isCaret()) continue;
        const uint64_t contentStart = std::min(first.value_or(end), end);
        lines.push_back({contentStart, marker(contentStart, end, source)});
    }
    if (lines.empty()) return std::nullopt;

    // One line without a marker, or with another style, is enough to make the toggle set markers
    // instead of removing them.
    bool allOfStyle = true;
    for (const TouchedLine& line : lines) allOfStyle = allOfStyle && line.found && line.found->style == style;

    std::vector<ByteEdit> edits;
    std::size_t position = 0;
    for (const TouchedLine& line : lines) {
        // Counts the kept lines only: "a", a blank line and "b" become "1. a" and "2. b".
        ++position;
        if (allOfStyle) {
            edits.push_back({line.found->range, {}});
            continue;
        }
        std::string text = style == ListEditStyle::unordered ? "- "
                           : style == ListEditStyle::task    ? "- [ ] "
                                                             : std::to_string(position) + ". ";
        // An existing marker is replaced together with its blanks, so markers never stack;
        // otherwise the new one goes in after the line's indent.
        const ByteRange replaced = line.found ? line.found->range : ByteRange::empty(line.contentStart);
        edits.push_back({replaced, bytesOf(text)});
    }
    return listPlan(std::move(edits), selection);
}

} // namespace velto
