#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "editor/editing/EditorCommittedMutation.hpp"
#include "editor/liveedit/EditorLiveConflict.hpp"
#include "markdown/base/ByteRange.hpp"

namespace velto::EditorLiveEdits {

// A conflict region through one local edit replacing `replaced` by
// `replacementCount` bytes: an edit before it (ending at or before its start;
// an insertion strictly before it) moves it; an edit at or after its end
// leaves it, except an insertion at an empty region; any other edit (one that
// overlaps it, an insertion at its start or inside) grows it to cover the
// edit. None when a bound would leave the 64-bit range.
std::optional<ByteRange> movedConflictRange(ByteRange conflict, ByteRange replaced, uint64_t replacementCount);

// Every conflict through every byte edit of a committed mutation, in the
// order the mutation lists them; the bytes and order stay. None when any
// conflict cannot follow.
std::optional<std::vector<EditorLiveConflict>> movedConflicts(std::span<const EditorLiveConflict> conflicts,
                                                              const EditorCommittedMutation& mutation);

} // namespace velto::EditorLiveEdits
