#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "editor/editing/EditPlan.hpp"
#include "editor/editing/EditorEditPath.hpp"
#include "editor/editing/EditorSelection.hpp"
#include "editor/editing/UndoRecord.hpp"
#include "editor/liveedit/EditorLiveExternalChange.hpp"
#include "editor/liveedit/EditorLiveIntegrationPlan.hpp"
#include "editor/liveedit/EditorLiveLocalChange.hpp"
#include "editor/liveedit/EditorLiveReplayFailure.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"

namespace velto {

// The local history replayed onto a new disk text.
struct EditorLiveReplayResult {
    // Over the new disk text: the applied records applied, the others undone
    // and redoable.
    std::shared_ptr<EditorEditPath> editPath;
    // The combined text against the new disk text, as a tracker folds them.
    std::vector<EditorLiveLocalChange> localChanges;
    // The plans replayed for the applied records, in order.
    std::vector<EditPlan> localPlans;
    // Offsets of the current document into the combined text.
    EditorLiveIntegrationPlan integration;
    // Records the new disk text already held.
    int64_t resolvedIdenticalActionCount = 0;
};

namespace EditorLiveEdits {

// Applies the undo records since the baseline, oldest first, onto a fresh
// edit path over `onto` (the baseline changed by `externalChanges`), keeping
// each record its own undo step and the undone ones redoable. A record whose
// single edit the disk already made is skipped. Fails with overlap when a
// replayed edit and an external change claim the same bytes (the caller then
// turns to replayWithLocalConflicts), invalidReplay for inconsistent inputs,
// arithmeticOverflow when an offset leaves the 64-bit range, or the new piece
// table's or edit path's own error. The caller's document is never touched.
std::expected<EditorLiveReplayResult, EditorLiveReplayFailure>
replay(const EditorUndoReplaySnapshot& snapshot, EditorSelection currentSelection,
       const std::shared_ptr<const VeltoMappedDocument>& onto, std::span<const EditorLiveExternalChange> externalChanges);

} // namespace EditorLiveEdits

} // namespace velto
