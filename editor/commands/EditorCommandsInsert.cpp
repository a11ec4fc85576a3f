/*
 * Plans the commands that insert fixed text around or after the selection, plus the clearing
 * command, which tries the inline toggles one marker at a time. Insertion offsets refer to the
 * unedited source and are listed from the back to the front, while each resulting selection is
 * computed for the text after the edits.
 */
#include <algorithm>
#include <array>

#include "editor/commands/EditorCommandEdits.hpp"
#include "editor/commands/EditorCommands.hpp"
#include "editor/editing/EditorLines.hpp"

namespace velto::EditorCommands {

namespace {

using EditorCommandEdits::bytesOf;
using EditorCommandEdits::structuralPlan;

ByteEdit insertion(uint64_t at, std::string_view text) { return ByteEdit{ByteRange::empty(at), bytesOf(text)}; }

} // namespace

std::optional<EditPlan> wrapBlock(std::string_view fence, EditorSelection selection, const MarkdownSource& source) {
    const ByteRange range = selection.range();
    const std::vector<uint64_t> starts = EditorLines::lineStarts(range.lowerBound, range.upperBound, source);
    if (starts.empty()) return std::nullopt;
    std::string opening(fence);
    opening.push_back('\n');
    const std::string closing = "\n" + std::string(fence);
    const uint64_t blockEnd = EditorLines::contentEnd(range.upperBound, source);
    // Only the opening line lands before the selection, so both ends move by its length: 3 bytes
    // for "$$" and its newline.
    const uint64_t shift = opening.size();
    return structuralPlan({insertion(blockEnd, closing), insertion(starts.front(), opening)},
                          {range.lowerBound + shift, range.upperBound + shift});
}

std::optional<EditPlan> insertHorizontalRule(EditorSelection selection, const MarkdownSource& source) {
    // The empty line in front matters: "---" directly under a line of text would turn that text
    // into a heading.
    constexpr std::string_view rule = "\n\n---\n";
    const uint64_t at = EditorLines::contentEnd(selection.range().upperBound, source);
    return structuralPlan({insertion(at, rule)}, EditorSelection::caret(at + rule.size()));
}

std::optional<EditPlan> hyperlink(EditorSelection selection, const MarkdownSource&) {
    const ByteRange range = selection.range();
    if (range.isEmpty()) {
        return structuralPlan({insertion(range.lowerBound, "[]()")}, EditorSelection::caret(range.lowerBound + 1));
    }
    // Selecting [4, 9) puts the caret at 12, between the parentheses: one byte for "[" and two for
    // "](".
    return structuralPlan({insertion(range.upperBound, "]()"), insertion(range.lowerBound, "[")},
                          EditorSelection::caret(range.upperBound + 3));
}

std::optional<EditPlan> clearInlineFormat(EditorSelection selection, const MarkdownSource& source) {
    // "**" has to come before "*", since a single star also matches the edge of a double one.
    constexpr std::array<std::string_view, 4> markers{"**", "~~", "*", "`"};
    for (std::string_view marker : markers) {
        auto plan = toggleInline(marker, selection, source, {});
        if (!plan) continue;
        // Where a marker is not there to remove, the toggle may plan to add it. Such a plan
        // inserts text, so it is passed over and the next marker gets its turn.
        const bool removesOnly = std::all_of(plan->edits.begin(), plan->edits.end(),
                                             [](const ByteEdit& edit) { return edit.replacement.empty(); });
        if (removesOnly) return plan;
    }
    return std::nullopt;
}

} // namespace velto::EditorCommands
