/*
 * Plans block-level Markdown edits by reading raw bytes around line boundaries, without parsing
 * the document. The planners find the touched lines through EditorLines, describe the change as
 * insertions and deletions at offsets of the unedited source, and pair them with a selection in
 * offsets of the edited text. Plans built here with several edits list them from the highest
 * offset to the lowest. A planner that can find nothing to act on returns no plan.
 */
#include "editor/commands/EditorBlockCommands.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "editor/commands/EditorCommandEdits.hpp"
#include "editor/commands/EditorCommands.hpp"
#include "editor/editing/EditorLines.hpp"

namespace velto::EditorBlockCommands {

namespace {

using EditorCommandEdits::bytesOf;
using EditorCommandEdits::structuralPlan;

constexpr std::string_view quotePrefix = "> ";

// A replacement of zero width: nothing is removed at `at`.
ByteEdit insertion(uint64_t at, std::string_view text) { return ByteEdit{ByteRange::empty(at), bytesOf(text)}; }

std::optional<uint8_t> byteAt(uint64_t offset, const MarkdownSource& source) {
    // Anything but a single byte read counts as no byte, so callers can probe an offset without
    // checking it against the document's end first.
    const std::vector<uint8_t> bytes = EditorLines::boundedBytes({offset, offset + 1}, source);
    if (bytes.size() != 1) return std::nullopt;
    return bytes[0];
}

bool startsWith(uint64_t offset, std::string_view text, const MarkdownSource& source) {
    // Compares whole vectors, so a read cut short by the end of the source cannot match.
    return EditorLines::boundedBytes({offset, offset + text.size()}, source) == bytesOf(text);
}

std::string_view calloutName(CalloutKind kind) {
    switch (kind) {
    case CalloutKind::note: return "NOTE";
    case CalloutKind::tip: return "TIP";
    case CalloutKind::important: return "IMPORTANT";
    case CalloutKind::warning: return "WARNING";
    case CalloutKind::caution: return "CAUTION";
    }
    // Reached only by a value outside the enumerators.
    return "NOTE";
}

// A callout header line: "> [!" with at least one byte after it.
bool isCalloutHeader(uint64_t lineStart, const MarkdownSource& source) {
    const std::vector<uint8_t> bytes = EditorLines::boundedBytes({lineStart, lineStart + 5}, source);
    return bytes.size() == 5 && bytes[0] == '>' && bytes[1] == ' ' && bytes[2] == '[' && bytes[3] == '!';
}

bool isQuoted(uint64_t lineStart, const MarkdownSource& source) { return byteAt(lineStart, source) == '>'; }

// The header of the callout holding the line at `lineStart`: that line, or
// the nearest header above it through consecutive quoted lines.
std::optional<uint64_t> calloutHeader(uint64_t lineStart, const MarkdownSource& source) {
    if (isCalloutHeader(lineStart, source)) return lineStart;
    uint64_t line = lineStart;
    // Climbs one quoted line at a time. The starting line must be quoted too, so plain text right
    // below a callout does not belong to it.
    while (line > 0 && isQuoted(line, source)) {
        // line - 1 is the line feed that ends the line above; the loop's test for line > 0 keeps
        // this from wrapping below zero.
        const uint64_t above = EditorLines::lineStart(line - 1, source);
        if (!isQuoted(above, source)) return std::nullopt;
        if (isCalloutHeader(above, source)) return above;
        line = above;
    }
    return std::nullopt;
}

// The line end's following offset: past its line feed, or the byte count.
uint64_t nextLineStart(uint64_t offset, const MarkdownSource& source) {
    const uint64_t end = EditorLines::lineEnd(offset, source);
    // At the end of the source there is no line feed to step over, so the result equals the byte
    // count and callers use that to stop.
    return end < source.byteCount() ? end + 1 : end;
}

// Deletes the header line and unquotes every quoted line after it.
EditPlan removeCallout(uint64_t header, const MarkdownSource& source) {
    const uint64_t count = source.byteCount();
    std::vector<ByteEdit> edits;
    uint64_t line = nextLineStart(header, source);
    edits.push_back(ByteEdit{{header, line}, {}});
    while (line < count && isQuoted(line, source)) {
        // Takes the space along with the ">" when there is one; a bare ">" line loses one byte.
        const uint64_t marker = startsWith(line, quotePrefix, source) ? quotePrefix.size() : 1;
        edits.push_back(ByteEdit{{line, line + marker}, {}});
        line = nextLineStart(line, source);
    }
    // Collected from top to bottom, then reversed so that the edits run from the last line up to
    // the header. The caret sits at the header's start, which no deletion below it moves.
    std::reverse(edits.begin(), edits.end());
    return structuralPlan(std::move(edits), EditorSelection::caret(header));
}

bool isBlankLine(ByteRange line, const MarkdownSource& source) {
    // An empty range is blank as well, because all_of holds for no bytes. Accepting '\r' makes the
    // empty lines of CRLF text blank.
    const std::vector<uint8_t> bytes = EditorLines::boundedBytes(line, source);
    return std::all_of(bytes.begin(), bytes.end(),
                       [](uint8_t byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; });
}

} // namespace

EditPlan insertTable(EditorSelection selection, const MarkdownSource& source) {
    constexpr std::string_view table = "\n\n|  |  |\n| --- | --- |\n|  |  |\n";
    const uint64_t at = EditorLines::contentEnd(selection.range().upperBound, source);
    // Two line feeds and the first "|" are three bytes, so the caret lands inside the first header
    // cell.
    return structuralPlan({insertion(at, table)}, EditorSelection::caret(at + 3));
}

std::optional<EditPlan> toggleCallout(CalloutKind kind, EditorSelection selection, const MarkdownSource& source) {
    if (source.byteCount() == 0) return std::nullopt;
    const uint64_t first = EditorLines::lineStart(selection.range().lowerBound, source);
    // Only the first touched line decides whether a callout is removed; the selection's other
    // lines are not looked at.
    if (auto header = calloutHeader(first, source)) return removeCallout(*header, source);

    auto quoted = EditorCommands::toggleLinePrefix(quotePrefix, selection, source);
    if (!quoted) return std::nullopt;
    const std::string header = "> [!" + std::string(calloutName(kind)) + "]\n";
    // The header goes in at the same offset where the first line starts, and its edit is listed
    // last, after those of the lines below it.
    quoted->edits.push_back(insertion(first, header));
    // Both ends lie after the inserted header and move by its length: "> [!NOTE]\n" shifts them by
    // 10 bytes.
    quoted->selectionAfter.anchor += header.size();
    quoted->selectionAfter.focus += header.size();
    return quoted;
}

std::optional<ByteRange> taskMarkerRange(uint64_t offset, const MarkdownSource& source) {
    uint64_t at = EditorLines::lineStart(offset, source);
    // Tests the byte at a position and is false when there is none, so the scanning loops below
    // stop at the end of the source.
    auto is = [&](uint64_t position, auto predicate) {
        auto byte = byteAt(position, source);
        return byte && predicate(*byte);
    };
    auto isDigit = [](uint8_t byte) { return byte >= '0' && byte <= '9'; };
    while (is(at, [](uint8_t byte) { return byte == ' ' || byte == '\t'; })) ++at;
    if (is(at, [](uint8_t byte) { return byte == '-' || byte == '*' || byte == '+'; })) {
        ++at;
    } else {
        // An ordered marker needs at least one digit and then "." or ")", so "12) [ ] a" yields
        // the range 4 to 7.
        if (!is(at, isDigit)) return std::nullopt;
        while (is(at, isDigit)) ++at;
        if (!is(at, [](uint8_t byte) { return byte == '.' || byte == ')'; })) return std::nullopt;
        ++at;
    }
    // At least one space must part the marker from the box: "- [x] a" yields 2 to 5, while "-[x]"
    // is no task.
    if (!is(at, [](uint8_t byte) { return byte == ' '; })) return std::nullopt;
    while (is(at, [](uint8_t byte) { return byte == ' '; })) ++at;
    const std::vector<uint8_t> box = EditorLines::boundedBytes({at, at + 3}, source);
    if (box.size() != 3 || box[0] != '[' || box[2] != ']') return std::nullopt;
    if (box[1] != ' ' && box[1] != 'x' && box[1] != 'X') return std::nullopt;
    return ByteRange{at, at + 3};
}

std::optional<EditPlan> toggleTaskStatus(EditorSelection selection, const MarkdownSource& source) {
    // Uses the focus, the moving end of the selection, so a selection over several lines changes
    // one box at most.
    auto box = taskMarkerRange(selection.focus, source);
    if (!box) return std::nullopt;
    return EditorCommands::toggleTaskBox(*box, source);
}

std::optional<EditPlan> indent(EditorSelection selection, const MarkdownSource& source) {
    constexpr std::string_view spaces = "    ";
    const ByteRange range = selection.range();
    std::vector<uint64_t> starts = EditorLines::lineStarts(range.lowerBound, range.upperBound, source);
    // There is no line after a final line feed.
    std::erase_if(starts, [&](uint64_t start) { return start == source.byteCount(); });
    if (starts.empty()) return std::nullopt;
    std::vector<ByteEdit> edits;
    // Walks the starts backwards so that the edits run from the last line to the first.
    for (auto start = starts.rbegin(); start != starts.rend(); ++start) edits.push_back(insertion(*start, spaces));
    // The lower end has one insertion before it and the upper end one for each touched line: with
    // two lines they move by 4 and 8 bytes.
    return structuralPlan(std::move(edits), {range.lowerBound + spaces.size(),
                                             range.upperBound + spaces.size() * starts.size()});
}

std::optional<EditPlan> insertParagraphBefore(EditorSelection selection, const MarkdownSource& source) {
    if (source.byteCount() == 0) return std::nullopt;
    const uint64_t at = EditorLines::lineStart(selection.range().lowerBound, source);
    // The caret keeps its offset and so stands on the new empty line, with the old line pushed
    // down below it.
    return structuralPlan({insertion(at, "\n\n")}, EditorSelection::caret(at));
}

EditPlan insertParagraphAfter(EditorSelection selection, const MarkdownSource& source) {
    const uint64_t at = EditorLines::contentEnd(selection.range().upperBound, source);
    // The caret goes after both inserted line feeds, which leaves one empty line between it and
    // the text above.
    return structuralPlan({insertion(at, "\n\n")}, EditorSelection::caret(at + 2));
}

std::optional<EditPlan> deleteBlock(EditorSelection selection, const MarkdownSource& source) {
    const uint64_t count = source.byteCount();
    if (count == 0) return std::nullopt;
    // Clamped first so that both ends lie within the source before any line is looked up.
    const ByteRange range = selection.range().clamped(count);
    uint64_t start = EditorLines::lineStart(range.lowerBound, source);
    // Moves the start up a line at a time until the line above is blank or the source begins. That
    // blank line is not deleted.
    while (start != 0) {
        const uint64_t above = EditorLines::lineStart(start - 1, source);
        if (isBlankLine({above, start - 1}, source)) break;
        start = above;
    }
    uint64_t end = EditorLines::lineEnd(range.upperBound, source);
    // `end` rests on a line feed here. If that is the source's last byte, no line follows and the
    // search stops.
    while (end < count && end != count - 1) {
        const uint64_t belowEnd = EditorLines::lineEnd(end + 1, source);
        if (isBlankLine({end + 1, belowEnd}, source)) break;
        end = belowEnd;
    }
    // Takes in the final line feed, so no empty line is left where the block stood.
    if (end < count) ++end;
    // Nothing to delete, as when the caret stands after a final line feed below a blank line.
    if (end <= start) return std::nullopt;
    return structuralPlan({ByteEdit{{start, end}, {}}}, EditorSelection::caret(start));
}

EditPlan insertLinkReference(EditorSelection selection, const MarkdownSource& source) {
    const ByteRange range = selection.range();
    const uint64_t lineEnd = EditorLines::contentEnd(range.upperBound, source);
    if (range.isEmpty()) {
        // With no selection both labels stay empty, and the caret goes between the first pair of
        // brackets, ready for the link text.
        return structuralPlan({insertion(lineEnd, "\n\n[]: "), insertion(range.lowerBound, "[][]")},
                              EditorSelection::caret(range.lowerBound + 1));
    }
    // The selected bytes are repeated as the definition's label, because a link with empty second
    // brackets is looked up by its own text: "foo" becomes "[foo][]" with "[foo]: " below.
    std::vector<uint8_t> definition = bytesOf("\n\n[");
    const std::vector<uint8_t> label = EditorLines::boundedBytes(range, source);
    definition.insert(definition.end(), label.begin(), label.end());
    definition.insert(definition.end(), {']', ':', ' '});
    return structuralPlan({ByteEdit{ByteRange::empty(lineEnd), std::move(definition)},
                           insertion(range.upperBound, "][]"), insertion(range.lowerBound, "[")},
                          EditorSelection::caret(lineEnd + 7 + label.size()));
}

EditPlan insertImage(EditorSelection selection, const MarkdownSource&) {
    const ByteRange range = selection.range();
    if (range.isEmpty()) {
        // Four bytes, "![](", come before the caret, which puts it between the parentheses where
        // the address goes.
        return structuralPlan({insertion(range.lowerBound, "![]()")}, EditorSelection::caret(range.lowerBound + 4));
    }
    return structuralPlan({insertion(range.upperBound, "]()"), insertion(range.lowerBound, "![")},
                          EditorSelection::caret(range.upperBound + 5));
}

} // namespace velto::EditorBlockCommands
