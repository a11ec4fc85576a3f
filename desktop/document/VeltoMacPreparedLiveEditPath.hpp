#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/documents/VeltoExternalDiskState.hpp"
#include "desktop/recovery/VeltoMacEditRecovery.hpp"
#include "editor/editing/EditPlan.hpp"
#include "editor/editing/EditorEditPath.hpp"
#include "editor/liveedit/EditorLiveConflict.hpp"
#include "editor/liveedit/EditorLiveIntegrationPlan.hpp"
#include "editor/liveedit/EditorLiveLocalChange.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"

namespace velto {

// A merged document ready to be adopted: a fresh edit path over the new disk
// text with the local edits replayed on it.
struct VeltoMacPreparedLiveEditPath {
    std::shared_ptr<EditorEditPath> editPath;
    // The local changes relative to the new disk text.
    std::vector<EditorLiveLocalChange> localChanges;
    // The plans that turn the new disk text into the new document, in order.
    std::vector<EditPlan> localPlans;
    // How the disk change maps into the new document; none when nothing
    // outside changed.
    std::optional<EditorLiveIntegrationPlan> integration;
    // Sorted by range start.
    std::vector<EditorLiveConflict> conflicts;
};

// A prepared merge on its way through the replacement journal's staging and
// back to the main thread: what the user's side looked like at preparation,
// so the gate can tell that nothing moved meanwhile.
struct VeltoMacStagedLiveEdit {
    uint64_t generation = 0;
    VeltoExternalDiskState state = VeltoExternalDiskState::missing();
    VeltoRecoveryBaseIdentity identity;
    std::string fileSystemPath;
    // The document's side at preparation.
    std::weak_ptr<EditorEditPath> editPath;
    uint64_t stateIdentity = 0;
    uint64_t sourceGeneration = 0;
    EditorSelection selection;
    std::vector<ByteRange> conflictRanges;
    // The merge.
    VeltoMacPreparedLiveEditPath prepared;
    std::shared_ptr<VeltoMappedDocument> snapshot;
    std::optional<ByteRange> feedback;
    // The journals the replacement must leave alone.
    std::vector<std::string> ignoredJournals;
    // Filled by staging: the durable replacement journal, or why there is none.
    std::shared_ptr<VeltoMacEditRecovery> journal;
    std::optional<std::string> failure;
};

} // namespace velto
