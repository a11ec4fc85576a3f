#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "editor/editing/EditPlan.hpp"
#include "editor/editing/EditorEditPath.hpp"
#include "editor/editing/EditorSelection.hpp"
#include "editor/liveedit/EditorLiveConflict.hpp"
#include "editor/liveedit/EditorLiveExternalChange.hpp"
#include "editor/liveedit/EditorLiveIntegrationPlan.hpp"
#include "editor/liveedit/EditorLiveLocalChange.hpp"
#include "editor/liveedit/EditorLiveLocalPayload.hpp"
#include "editor/liveedit/EditorLiveReplayFailure.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"

namespace velto {

// The user's changes put into a new disk text as one undo step.
struct EditorLiveConflictReplayResult {
    // Over the new disk text, the user's bytes applied as one step (or none).
    std::shared_ptr<EditorEditPath> editPath;
    // Per applied patch: its target in the new disk text and its range in
    // the merged text.
    std::vector<EditorLiveLocalChange> localChanges;
    // The applied patches' own changes, in the same order.
    std::vector<EditorLiveLocalChange> retainedOriginalChanges;
    // The one plan applied, or none.
    std::vector<EditPlan> localPlans;
    // Offsets of the open document into the merged text.
    EditorLiveIntegrationPlan integration;
    // Applied patches that share bytes with an external change, ascending.
    std::vector<EditorLiveConflict> conflicts;
    // Payloads the new disk text already held.
    int64_t resolvedIdenticalPatchCount = 0;
};

namespace EditorLiveEdits {

// The working record of one payload.
struct ProjectedPatch {
    EditorLiveLocalPayload payload;
    // The bytes of the new disk text the payload's bytes replace.
    ByteRange target;
    // Indices, ascending, of the external regions its base range collides with.
    std::vector<int64_t> overlaps;
    // The new disk text's bytes in target.
    std::vector<uint8_t> disk;
    // The new disk text already holds the payload's bytes there.
    bool identical = false;
    // The baseline bytes the target stands for.
    ByteRange baselineSpan;
};

// Puts every payload's bytes into a fresh edit path over `onto` (the old
// baseline changed by `externalChanges`) as one structural step, keeping each
// place where they replace bytes the disk changed as a conflict. Fails with
// invalidReplay for inconsistent payloads or over a budget (8 MiB of payload
// bytes, 8 MiB of disk bytes), overlap when applied patches claim the same
// new bytes or an external region cannot be carried over, arithmeticOverflow
// when an offset leaves the 64-bit range, or the new piece table's or edit
// path's own error. The caller's document is never touched.
std::expected<EditorLiveConflictReplayResult, EditorLiveReplayFailure>
replayWithLocalConflicts(std::vector<EditorLiveLocalPayload> payloads, EditorSelection currentSelection,
                         const std::shared_ptr<const VeltoMappedDocument>& onto,
                         std::span<const EditorLiveExternalChange> externalChanges);

} // namespace EditorLiveEdits

} // namespace velto
