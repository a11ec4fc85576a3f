/*
 * Builds structural plans from edit lists and carries offsets and selections across those lists.
 * Every range is in the coordinates of the text before the edits, so mapOffset can add up the size
 * change of each edit on its own, and mapSelection sends both ends of the selection through it.
 */
#include "editor/commands/EditorCommandEdits.hpp"

#include <algorithm>

#include "editor/editing/EditorLines.hpp"
#include "markdown/base/Utf8.hpp"

namespace velto::EditorCommandEdits {

std::vector<uint8_t> bytesOf(std::string_view text) {
    std::span<const uint8_t> bytes = Utf8::bytesOf(text);
    return {bytes.begin(), bytes.end()};
}

EditPlan structuralPlan(std::vector<ByteEdit> edits, EditorSelection selectionAfter) {
    return EditPlan{std::move(edits), selectionAfter, UndoCoalescingClass::structural,
                    EditorEditPresentationIntent::none};
}

bool normalizeEditOrder(std::vector<ByteEdit>& edits) {
    std::sort(edits.begin(), edits.end(), [](const ByteEdit& left, const ByteEdit& right) {
        if (left.replacedRange.lowerBound != right.replacedRange.lowerBound) {
            return left.replacedRange.lowerBound > right.replacedRange.lowerBound;
        }
        // At one start the longer range goes first: a replacement of [5, 7) followed by an
        // insertion at 5 passes the check below, while the reverse order would fail it because 7
        // is past 5.
        return left.replacedRange.upperBound > right.replacedRange.upperBound;
    });
    if (edits.empty()) return false;
    for (std::size_t index = 1; index < edits.size(); ++index) {
        if (edits[index].replacedRange.upperBound > edits[index - 1].replacedRange.lowerBound) return false;
    }
    return true;
}

uint64_t mapOffset(uint64_t offset, bool movesAtInsertion, std::span<const ByteEdit> edits) {
    int64_t moved = 0;
    for (const ByteEdit& edit : edits) {
        const uint64_t start = edit.replacedRange.lowerBound;
        const uint64_t end = edit.replacedRange.upperBound;
        const auto inserted = static_cast<int64_t>(edit.replacement.size());
        if (start == end) {
            if (offset > start || (movesAtInsertion && offset == start)) moved += inserted;
        } else if (offset >= end) {
            moved += inserted - static_cast<int64_t>(end - start);
        } else if (offset > start) {
            const auto into = static_cast<int64_t>(offset - start);
            // An offset 3 bytes into a range replaced by 1 byte moves back by 2, to the
            // replacement's end. With 3 or more bytes inserted it stays where it is.
            if (into > inserted) moved -= into - inserted;
        }
    }
    return EditorLines::shiftedOffset(offset, moved);
}

EditorSelection mapSelection(EditorSelection selection, std::span<const ByteEdit> edits) {
    const ByteRange range = selection.range();
    const uint64_t start = mapOffset(range.lowerBound, true, edits);
    const uint64_t end = mapOffset(range.upperBound, false, edits);
    if (selection.focus >= selection.anchor) return {start, end};
    return {end, start};
}

} // namespace velto::EditorCommandEdits
