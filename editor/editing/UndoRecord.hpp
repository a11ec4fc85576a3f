#pragma once

#include <cstdint>
#include <vector>

#include "editor/editing/EditPlan.hpp"
#include "editor/editing/EditorSelection.hpp"
#include "markdown/source/ByteEdit.hpp"

namespace velto {

// One undo step. `inverseEdits` (descending, in the coordinates of the text
// after the step) undo it; their replacements are runs parked in the source's
// append store, so the step holds only the bytes it inserted. `serial` is set
// by the history when the record is pushed.
struct UndoRecord {
    std::vector<ParkedEdit> inverseEdits;
    std::vector<ByteEdit> forwardEdits;
    EditorSelection selectionBefore;
    EditorSelection selectionAfter;
    UndoCoalescingClass coalescingClass = UndoCoalescingClass::structural;
    EditorEditPresentationIntent presentationIntent = EditorEditPresentationIntent::none;
    uint64_t serial = 0;

    UndoRecord() = default;
    UndoRecord(std::vector<ParkedEdit> inverseEdits, std::vector<ByteEdit> forwardEdits,
               EditorSelection selectionBefore, EditorSelection selectionAfter, UndoCoalescingClass coalescingClass,
               EditorEditPresentationIntent presentationIntent)
        : inverseEdits(std::move(inverseEdits)), forwardEdits(std::move(forwardEdits)),
          selectionBefore(selectionBefore), selectionAfter(selectionAfter), coalescingClass(coalescingClass),
          presentationIntent(presentationIntent) {}

    // Sum of the forward edits' replacement lengths.
    int64_t payloadBytes() const {
        int64_t sum = 0;
        for (const ByteEdit& edit : forwardEdits) sum += static_cast<int64_t>(edit.replacement.size());
        return sum;
    }

    friend bool operator==(const UndoRecord&, const UndoRecord&) = default;
};

// An undo step as replayed on other text: the record without inverse edits
// and serial.
struct EditorUndoReplayRecord {
    std::vector<ByteEdit> forwardEdits;
    EditorSelection selectionBefore;
    EditorSelection selectionAfter;
    UndoCoalescingClass coalescingClass = UndoCoalescingClass::structural;
    EditorEditPresentationIntent presentationIntent = EditorEditPresentationIntent::none;

    friend bool operator==(const EditorUndoReplayRecord&, const EditorUndoReplayRecord&) = default;
};

// The steps made since a state, oldest first; the first `appliedCount` are
// currently applied, the rest are undone steps that could be redone.
struct EditorUndoReplaySnapshot {
    std::vector<EditorUndoReplayRecord> records;
    int64_t appliedCount = 0;

    friend bool operator==(const EditorUndoReplaySnapshot&, const EditorUndoReplaySnapshot&) = default;
};

} // namespace velto
