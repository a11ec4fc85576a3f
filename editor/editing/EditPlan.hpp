#pragma once

#include <cstdint>
#include <vector>

#include "editor/editing/EditorSelection.hpp"
#include "markdown/source/ByteEdit.hpp"

namespace velto {

// How an undo step may merge with the step before it; only consecutive
// `typing` steps ever merge.
enum class UndoCoalescingClass : uint8_t {
    typing = 0,
    deletion = 1,
    structural = 2,
    composition = 3,
};

// What the edit path records for presentation besides the text: with
// `authoredLineBreaks` the line feeds a plan inserts are remembered as typed
// by the user.
enum class EditorEditPresentationIntent : uint8_t {
    none = 0,
    authoredLineBreaks = 1,
};

// A change described by a planner, applied only by the edit path.
// `edits` run from the end of the document towards its start without
// overlapping: each edit's upper bound is at most the lower bound of the edit
// listed before it (edits may touch; insertions may share an offset).
// `selectionAfter` is in the coordinates of the text after all edits.
struct EditPlan {
    std::vector<ByteEdit> edits;
    EditorSelection selectionAfter;
    UndoCoalescingClass coalescing = UndoCoalescingClass::structural;
    EditorEditPresentationIntent presentationIntent = EditorEditPresentationIntent::none;

    friend bool operator==(const EditPlan&, const EditPlan&) = default;
};

} // namespace velto
