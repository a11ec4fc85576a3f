// Stand-ins for the live-edit flow: only what opening, saving and
// re-identifying need. The live-edit flow replaces these bodies.
#include <QMainWindow>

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
    if (editRecovery_) {
        keepRecoveryBase();
        editRecovery_->record(mutation, matchesBase);
    }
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
    if (std::optional(state) == savedExternalDiskState_) return;
    if (followsLiveEdits_) {
        if (state.kind() != VeltoExternalDiskState::Kind::missing) {
            return scheduleLiveEditCheck(liveEditMinimumRetryDelay);
        }
        pauseLiveEdits("File disappeared from disk \u2014 your Velto buffer is safe");
        recordExternalChange(state, false);
        liveEditMissingPathPause_ = true;
        return;
    }
    recordExternalChange(state, announces && !liveEditConflictSheetSuppressed_);
}

void VeltoMacDocument::recordExternalChange(const VeltoExternalDiskState& state, bool announces) {
    liveEditCalls_.push_back("recordExternalChange");
    const bool wasRecorded = externalFileConflict_.has_value();
    externalFileConflict_ = state;
    refreshTooltip();
    refreshWindowTitles();
    if (!wasRecorded && !liveEditConflictSheetSuppressed_ && canvas_ && canvas_->isVisible()) {
        AccessibilityAnnouncer::shared().announce("This file changed on disk. Velto kept your in-memory version.",
                                                  AnnouncementPriority::high);
    }
    if (announces) presentExternalChangeAlert(false);
}

void VeltoMacDocument::presentExternalChangeAlert(bool force) {
    liveEditCalls_.push_back(force ? "presentExternalChangeAlert:force" : "presentExternalChangeAlert");
    QMainWindow* window = firstWindow();
    if (!externalFileConflict_ || !window || !window->isVisible() || hasAttachedSheet(window)) return;
    if (!force && externalConflictNoticePresented_) return;
    externalConflictNoticePresented_ = true;
    DocumentAlert alert;
    alert.window = window;
    alert.message = "This file changed on disk.";
    alert.informativeText =
        isDocumentEdited()
            ? "Velto kept your unsaved edits and will not overwrite the newer disk version. Choose Reload to discard "
              "the in-memory version, Save As to keep it elsewhere, or Replace only if you deliberately want your "
              "version to win."
            : "Velto kept the version already open and will not overwrite the newer disk version. Reload to show the "
              "disk version, Save As to preserve this version elsewhere, or Replace only if you deliberately want "
              "this version to win.";
    // A disk state no save may write over offers no replacement.
    alert.buttons = {std::string(ExternalChangeChoice::keepEditing), std::string(ExternalChangeChoice::reload),
                     std::string(ExternalChangeChoice::saveAs)};
    if (externalFileConflict_->isReplaceable()) alert.buttons.emplace_back(ExternalChangeChoice::replace);
    interaction()->presentAlert(alert, [self = QPointer<VeltoMacDocument>(this), buttons = alert.buttons](int answer) {
        if (self && answer >= 0 && static_cast<std::size_t>(answer) < buttons.size()) {
            self->handleExternalChangeAlertResponse(buttons[static_cast<std::size_t>(answer)]);
        }
    });
}

void VeltoMacDocument::handleExternalChangeAlertResponse(std::string_view choice) {
    if (choice == ExternalChangeChoice::reload) {
        if (!externalFileConflict_) return;
        if (auto reloaded = reloadExternalFileFromDisk(); !reloaded) presentError(reloaded.error());
    } else if (choice == ExternalChangeChoice::saveAs) {
        runSaveFlow(SaveOperation::saveAs);
    } else if (choice == ExternalChangeChoice::replace) {
        QMainWindow* window = firstWindow();
        if (!window) return;
        DocumentAlert alert;
        alert.window = window;
        alert.icon = QMessageBox::Critical;
        alert.message = "Replace the newer disk version?";
        alert.informativeText = "This permanently writes Velto's in-memory version over the file currently on disk. "
                                "If the disk file changes again before the safe-save boundary, Velto will refuse and "
                                "ask again.";
        alert.buttons = {"Replace Disk Version", "Cancel"};
        interaction()->presentAlert(alert, [self = QPointer<VeltoMacDocument>(this)](int answer) {
            if (self) self->handleReplaceDiskVersionResponse(answer);
        });
    }
}

void VeltoMacDocument::handleReplaceDiskVersionResponse(int answer) {
    if (answer != 0) return;
    if (authorizeCurrentExternalStateForReplacement() && fileURL()) return performAuthorizedSave();
    presentError(externalFileChangeError(VeltoExternalFileChangeError::replacementCannotBeAuthorized));
}

std::expected<void, DocumentError> VeltoMacDocument::reloadExternalFileFromDisk() {
    const auto path = documentPath();
    if (!path) return std::unexpected(DocumentError::noSuchFile());
    if (auto loaded = loadContents(*path, true, false); !loaded) return loaded;
    // Without a canvas the load leaves the edited state and the title alone.
    platformUpdateChangeCount(ChangeType::cleared);
    refreshWindowTitles();
    if (savedExternalDiskState_ && savedExternalDiskState_->kind() == VeltoExternalDiskState::Kind::file) {
        adoptModificationDate(savedExternalDiskState_->identity());
    }
    adoptDiskIdentity(*path, true, false);
    return {};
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
    completePendingLiveSave(externalFileChangeError(VeltoExternalFileChangeError::changedBeforeSave));
}

void VeltoMacDocument::toggleFollowLiveEdits() {
    liveEditCalls_.push_back("toggleFollowLiveEdits");
    const auto path = documentPath();
    if (followsLiveEdits_) {
        followsLiveEdits_ = false;
        liveEditsRequested_ = false;
        liveEditPauseMessage_.reset();
        liveEditConflictSheetSuppressed_ = false;
        ++liveEditAttemptGeneration_;
        liveEditAttemptState_.reset();
        liveEditRaceCount_ = 0;
        liveEditDebounceScheduled_ = false;
        refreshTooltip();
        // No longer following, a change already on disk is reported now.
        if (path && savedExternalDiskState_) handleExternalDiskState(VeltoExternalDiskState::inspect(*path), true);
        return;
    }
    if (!path || !editPath_ || !liveEditBaseline_ || !savedExternalDiskState_) return;
    const auto refuse = [this](std::string sentence) {
        liveEditCalls_.push_back("showLiveEditPausedFeedback:" + sentence);
        liveEditPauseMessage_ = std::move(sentence);
        refreshTooltip();
    };
    if (!liveEditTracker_.isAvailable()) {
        return refuse("Live Edits unavailable until Save establishes a fresh local patch baseline");
    }
    if (editPath_->inputting() || (canvas_ && canvas_->hasMarkedText())) {
        return refuse("Live Edits unavailable while text input is being composed");
    }
    const VeltoExternalDiskState current = VeltoExternalDiskState::inspect(*path);
    if (!liveEditBaselineIsSnapshot_) {
        // Following needs a private copy of the file; opening makes one, so
        // only a document that could not copy its file ends here.
        if (savedExternalDiskState_->kind() != VeltoExternalDiskState::Kind::file || current != *savedExternalDiskState_) {
            return recordExternalChange(current, true);
        }
        return refuse("Live Edits unavailable \u2014 unavailable");
    }
    followsLiveEdits_ = true;
    liveEditsRequested_ = true;
    liveEditPauseMessage_.reset();
    liveEditConflictSheetSuppressed_ = false;
    liveEditRaceCount_ = 0;
    externalConflictNoticePresented_ = false;
    refreshTooltip();
    if (current != *savedExternalDiskState_) startLiveEditScan(current);
}

void VeltoMacDocument::scheduleLiveEditCheck(double delay) {
    liveEditCalls_.push_back("scheduleLiveEditCheck:" + std::to_string(delay));
    if (!followsLiveEdits_ || liveEditAttemptState_ || liveEditDebounceScheduled_) return;
    liveEditDebounceScheduled_ = true;
    environment_.mainQueue.asyncAfter(
        std::min(delay, 0.5), [self = QPointer<VeltoMacDocument>(this), generation = liveEditAttemptGeneration_] {
            if (!self || !self->followsLiveEdits_ || generation != self->liveEditAttemptGeneration_) return;
            self->liveEditDebounceScheduled_ = false;
            const auto path = self->documentPath();
            if (!path) return;
            const VeltoExternalDiskState state = VeltoExternalDiskState::inspect(*path);
            if (std::optional(state) != self->savedExternalDiskState_) self->startLiveEditScan(state);
        });
}

// Without the merge, an unedited document takes the disk version and one with
// local edits keeps them, stops following and offers the choices of a change
// that was not followed.
void VeltoMacDocument::scanLiveEditChange(const std::string& fileSystemPath, const VeltoExternalDiskState& state,
                                          std::shared_ptr<VeltoMappedDocument>, uint64_t generation) {
    liveEditCalls_.push_back("scanLiveEditChange:" + std::to_string(generation));
    if (!followsLiveEdits_ || generation != liveEditAttemptGeneration_ || liveEditAttemptState_ != state) return;
    liveEditAttemptState_.reset();
    std::optional<VeltoMacPendingLiveSave> pending = std::exchange(pendingLiveSave_, std::nullopt);
    const bool unedited = !isDocumentEdited() && VeltoExternalDiskState::inspect(fileSystemPath) == state;
    if (unedited && reloadExternalFileFromDisk()) {
        liveSaveRetryCount_ = 0;
        if (pending && pending->completion) pending->completion(std::nullopt);
        return;
    }
    pauseLiveEdits("Live Edits paused \u2014 this disk change cannot be merged safely");
    recordExternalChange(state, false);
    if (!pending) return presentExternalChangeAlert(false);
    liveSaveRetryCount_ = 0;
    save(pending->url, pending->typeName, pending->operation, std::move(pending->completion));
}

bool VeltoMacDocument::authorizeCurrentExternalStateForReplacement() {
    liveEditCalls_.push_back("authorizeCurrentExternalStateForReplacement");
    const auto path = documentPath();
    if (!externalFileConflict_ || !path) return false;
    const VeltoExternalDiskState state = VeltoExternalDiskState::inspect(*path);
    if (!state.isReplaceable()) return false;
    externalFileConflict_ = state;
    replacementAuthorization_ = state;
    if (state.kind() == VeltoExternalDiskState::Kind::file) {
        adoptModificationDate(state.identity());
    } else {
        setFileModificationDate(std::nullopt);
    }
    return true;
}

void VeltoMacDocument::adoptPreparedLiveEditPath() { liveEditCalls_.push_back("adoptPreparedLiveEditPath"); }

bool VeltoMacDocument::inspectExternalFileChangeNow(bool announces) {
    liveEditCalls_.push_back("inspectExternalFileChangeNow");
    if (const auto path = documentPath(); path && savedExternalDiskState_) {
        handleExternalDiskState(VeltoExternalDiskState::inspect(*path), announces);
    }
    return externalFileConflict_.has_value();
}

void VeltoMacDocument::setLiveEditConflictsForTesting(std::vector<EditorLiveConflict> conflicts) {
    liveEditConflicts_ = std::move(conflicts);
    liveEditConflictsDidChange();
}

} // namespace velto
