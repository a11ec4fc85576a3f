#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "editor/editing/EditPlan.hpp"
#include "editor/editing/EditorSelection.hpp"
#include "markdown/source/ByteEdit.hpp"

namespace velto {

// Edit-list helpers shared by the command planners of this folder.
namespace EditorCommandEdits {

std::vector<uint8_t> bytesOf(std::string_view text);

// A formatting plan: class structural, intent none.
EditPlan structuralPlan(std::vector<ByteEdit> edits, EditorSelection selectionAfter);

// Sorts by start, then end, both descending. False when the list is empty or
// an edit reaches past the start of the edit listed before it.
bool normalizeEditOrder(std::vector<ByteEdit>& edits);

// An offset mapped through `edits`, all in the coordinates before them. An
// insertion at the offset moves it only when `movesAtInsertion`; an offset
// inside a replaced range lands inside the replacement or at its end.
uint64_t mapOffset(uint64_t offset, bool movesAtInsertion, std::span<const ByteEdit> edits);

// Both ends of the ordered selection mapped through `edits`: an insertion at
// the start is taken in, one at the end is left out. Keeps the direction.
EditorSelection mapSelection(EditorSelection selection, std::span<const ByteEdit> edits);

} // namespace EditorCommandEdits

} // namespace velto
