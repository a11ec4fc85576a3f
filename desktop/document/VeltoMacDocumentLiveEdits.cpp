// Stand-ins for the live-edit flow: only what opening, saving and
// re-identifying need. The live-edit flow replaces these bodies.
#include "desktop/accessibility/AccessibilityAnnouncer.hpp"
#include "desktop/document/VeltoMacDocument.hpp"
#include "desktop/documents/VeltoExternalFileChangeError.hpp"
#include "editor/liveedit/EditorLiveConflictMotion.hpp"

namespace velto {

void VeltoMacDocument::noteCommittedEdit(const EditorCommittedMutation& mutation) {
    liveEditCalls_.push_back("noteCommittedEdit");
    if (!liveEditConflicts_.empty()) {
        if (auto moved = EditorLiveEdits::movedConflicts(liveEditConflicts_, mutation)) {
            liveEditConflicts_ = std::move(*moved);
            liveEditConflictsDidChange();
        } else {
            pauseLiveEdits("A local conflict marker could not follow this edit safely");
        }
    }
    const bool matchesBase = editPath_ && editPath_->stateIdentity() == savedStateIdentity_;
    if (editRecovery_) editRecovery_->record(mutation, matchesBase);
    if (liveEditTracker_.isAvailable()) liveEditTracker_.record(mutation, matchesBase);
    lastLocalEditUptime_ = uptime();
    handleBytesDidChange();
}

void VeltoMacDocument::handleRecoveryFailure(const std::string& failure) {
    recoveryFailure_ = failure;
    refreshWindowTitles();
    refreshTooltip();
    if (canvas_ && canvas_->isVisible()) AccessibilityAnnouncer::shared().announce(failure, AnnouncementPriority::high);
}

void VeltoMacDocument::handleExternalDiskState(const VeltoExternalDiskState& state, bool announces) {
    liveEditCalls_.push_back("handleExternalDiskState");
    if (std::optional(state) != savedExternalDiskState_) recordExternalChange(state, announces);
}

void VeltoMacDocument::recordExternalChange(const VeltoExternalDiskState& state, bool) {
    liveEditCalls_.push_back("recordExternalChange");
    externalFileConflict_ = state;
    refreshTooltip();
    refreshWindowTitles();
}

void VeltoMacDocument::presentExternalChangeAlert(bool force) {
    liveEditCalls_.push_back(force ? "presentExternalChangeAlert:force" : "presentExternalChangeAlert");
}

void VeltoMacDocument::pauseLiveEdits(const std::string& reason) {
    liveEditCalls_.push_back("pauseLiveEdits");
    if (!followsLiveEdits_) return;
    followsLiveEdits_ = false;
    liveEditsRequested_ = false;
    ++liveEditAttemptGeneration_;
    liveEditAttemptState_.reset();
    liveEditDebounceScheduled_ = false;
    liveEditPauseMessage_ = reason;
    liveEditConflictSheetSuppressed_ = true;
    refreshTooltip();
    completePendingLiveSave(
        DocumentError::make(DocumentError::externalFileChangeDomain,
                            static_cast<int64_t>(VeltoExternalFileChangeError::changedBeforeSave),
                            description(VeltoExternalFileChangeError::changedBeforeSave),
                            recoverySuggestion(VeltoExternalFileChangeError::changedBeforeSave)));
}

void VeltoMacDocument::scheduleLiveEditCheck(double delay) {
    liveEditCalls_.push_back("scheduleLiveEditCheck:" + std::to_string(delay));
}

void VeltoMacDocument::scanLiveEditChange(const std::string&, const VeltoExternalDiskState&,
                                          std::shared_ptr<VeltoMappedDocument>, uint64_t generation) {
    liveEditCalls_.push_back("scanLiveEditChange:" + std::to_string(generation));
}

bool VeltoMacDocument::authorizeCurrentExternalStateForReplacement() {
    liveEditCalls_.push_back("authorizeCurrentExternalStateForReplacement");
    return false;
}

void VeltoMacDocument::adoptPreparedLiveEditPath() { liveEditCalls_.push_back("adoptPreparedLiveEditPath"); }

bool VeltoMacDocument::inspectExternalFileChangeNow(bool) {
    liveEditCalls_.push_back("inspectExternalFileChangeNow");
    return externalFileConflict_.has_value();
}

void VeltoMacDocument::setLiveEditConflictsForTesting(std::vector<EditorLiveConflict> conflicts) {
    liveEditConflicts_ = std::move(conflicts);
    liveEditConflictsDidChange();
}

} // namespace velto
