// Following the file on disk: noticing its states, pausing, following local
// edits, switching Live Edits on and off, and the file's moves.
#include <QMainWindow>

#include "desktop/document/VeltoMacDocument.hpp"
#include "desktop/documents/VeltoExternalFileChangeError.hpp"
#include "desktop/documents/VeltoMacLiveEditSnapshot.hpp"
#include "editor/liveedit/EditorLiveConflictMotion.hpp"
#include "editor/liveedit/EditorLiveReplay.hpp"

namespace velto {

namespace {

// Connects the document's own edits and the states of its file to Live Edits. A local commit
// updates the conflict ranges, the change tracker and the recovery journal. A new disk state
// either schedules a merge check or is recorded as an outside change, depending on whether the
// document is following. Pausing and switching off both raise the attempt generation, which makes
// checks, scans and staged merges already under way drop their results.
constexpr std::string_view missingFileSentence = "File disappeared from disk \u2014 your Velto buffer is safe";

} // namespace

void VeltoMacDocument::noteCommittedEdit(const EditorCommittedMutation& mutation) {
    // The merge code measures its quiet period from this moment, so each commit postpones a
    // pending merge.
    lastLocalEditUptime_ = uptime();
    // Typed while a save writes: the adoption carries it into the next journal.
    if (saveInFlight_ && editPath_ && saveInFlight_->editPath.lock() == editPath_) {
        // The state identity is stored with the mutation, so the adoption can tell which state
        // each later edit led to.
        saveInFlight_->laterEdits.emplace_back(mutation, editPath_->stateIdentity());
    }
    if (!liveEditConflicts_.empty()) {
        // Conflict ranges are offsets into the current text and must shift with each edit. If one
        // cannot follow, the old ranges are kept and Live Edits pause.
        if (auto moved = movedLiveEditConflicts(mutation)) {
            liveEditConflicts_ = std::move(*moved);
            liveEditConflictsDidChange();
        } else {
            pauseLiveEdits("A local conflict marker could not follow this edit safely");
        }
    }
    // True when the commit brings the text back to its saved state, as an undo can. Both the
    // tracker and the journal are told.
    const bool matchesBase = editPath_ && editPath_->stateIdentity() == savedStateIdentity_;
    // The tracker is called first in the condition, so it records the edit even when the document
    // is not following. Only the pause depends on following.
    if (!liveEditTracker_.record(mutation, matchesBase) && followsLiveEdits_) {
        pauseLiveEdits("Live Edits paused \u2014 local changes could not be tracked safely");
    }
    if (editRecovery_) {
        keepRecoveryBase();
        // The first failure is kept, and later ones neither replace its text nor refresh the
        // titles again.
        if (!editRecovery_->record(mutation, matchesBase) && !recoveryFailure_) {
            recoveryFailure_ =
                editRecovery_->failureDescription().value_or("Crash recovery is unavailable. Save the document now.");
            refreshWindowTitles();
        }
    }
    handleBytesDidChange();
}

void VeltoMacDocument::handleRecoveryFailure(const std::string& failure) {
    recoveryFailure_ = failure;
    refreshWindowTitles();
    refreshTooltip();
    if (canvas_ && canvas_->window()->isVisible() && canvas_->hooks().announce) {
        canvas_->hooks().announce(failure, AnnouncementPriority::high);
    }
}

// While following, a changed file goes to the debounced check and is not reported as a conflict. A
// missing file cannot be merged, so it pauses instead.
void VeltoMacDocument::handleExternalDiskState(const VeltoExternalDiskState& state, bool announces) {
    // While a save replaces the file its own write is no outside change; the
    // adoption inspects the file again.
    if (saveInFlight_ || std::optional(state) == savedExternalDiskState_) return;
    if (followsLiveEdits_) {
        if (state.kind() != VeltoExternalDiskState::Kind::missing) return scheduleLiveEditCheck();
        pauseLiveEdits(std::string(missingFileSentence));
        recordExternalChange(state, false);
        // Set after the pause, and only for a missing file. It lets handlePresentedItemMove resume
        // following when the file turns up under another path, which other pauses do not allow.
        liveEditMissingPathPause_ = true;
        return;
    }
    recordExternalChange(state, announces && !liveEditConflictSheetSuppressed_);
}

void VeltoMacDocument::recordExternalChange(const VeltoExternalDiskState& state, bool announces) {
    // Read before the state is stored, so a second change on top of an unresolved one updates the
    // record without being announced again.
    const bool wasRecorded = externalFileConflict_.has_value();
    externalFileConflict_ = state;
    refreshTooltip();
    refreshWindowTitles();
    if (!wasRecorded && !liveEditConflictSheetSuppressed_ && canvas_ && canvas_->window()->isVisible() &&
        canvas_->hooks().announce) {
        canvas_->hooks().announce("This file changed on disk. Velto kept your in-memory version.",
                                  AnnouncementPriority::high);
    }
    if (announces) presentExternalChangeAlert(false);
}

void VeltoMacDocument::pauseLiveEdits(const std::string& reason) {
    // Pausing twice does nothing, so the first reason stays on display and the generation rises
    // once.
    if (!followsLiveEdits_) return;
    followsLiveEdits_ = false;
    liveEditsRequested_ = false;
    // Work already queued carries the old number and ends itself when it comes back, so nothing
    // has to be cancelled.
    ++liveEditAttemptGeneration_;
    liveEditAttemptState_.reset();
    liveEditRaceCount_ = 0;
    liveEditDebounceScheduled_ = false;
    liveEditPauseMessage_ = reason;
    liveEditConflictSheetSuppressed_ = true;
    if (canvas_) canvas_->showLiveEditPausedFeedback(reason);
    refreshTooltip();
    if (environment_.updateMainMenu) environment_.updateMainMenu();
    // A save waiting for a merge would wait forever now that no merge will come, so it is
    // completed with an error.
    completePendingLiveSave(externalFileChangeError(VeltoExternalFileChangeError::changedBeforeSave));
}

// Switching off happens at once. Switching on first needs a baseline the local edits are relative
// to, and may rebuild the document over a private snapshot to get one.
void VeltoMacDocument::toggleFollowLiveEdits() {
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
        if (environment_.updateMainMenu) environment_.updateMainMenu();
        return;
    }
    // Following needs a path, an edit path, a baseline and a known disk state. Without one of them
    // the command does nothing.
    if (!path || !editPath_ || !liveEditBaseline_ || !savedExternalDiskState_) return;
    const auto refuse = [this](std::string sentence) {
        liveEditPauseMessage_ = std::move(sentence);
        if (canvas_) canvas_->showLiveEditPausedFeedback(*liveEditPauseMessage_);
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
        // The document edits over the file's own mapping: follow from a
        // private copy of exactly the version the edits are relative to.
        if (savedExternalDiskState_->kind() != VeltoExternalDiskState::Kind::file || current != *savedExternalDiskState_) {
            return reportChangeInsteadOfFollowing(current);
        }
        const VeltoRecoveryBaseIdentity identity = savedExternalDiskState_->identity();
        std::optional<std::string> failure;
        auto snapshot = VeltoMacLiveEditSnapshot::capture(*path, identity, *environment_.fileSystemCalls);
        const auto records = editPath_->history().replaySnapshot(savedStateIdentity_);
        if (!snapshot) {
            failure = message(snapshot.error());
        } else if (!records) {
            failure = printedForm(VeltoMacLiveEditError::unavailable);
        } else if (auto replay = EditorLiveEdits::replay(*records, editPath_->selection(), *snapshot, {}); !replay) {
            failure = replay.error().printedForm();
        } else {
            followsLiveEdits_ = true;
            liveEditsRequested_ = true;
            // No staged journal is given, so the adoption discards the current one and attaches
            // another over the same identity.
            adoptPreparedLiveEditPath({replay->editPath, replay->localChanges, replay->localPlans, std::nullopt, {}},
                                      *snapshot, identity, std::nullopt, std::nullopt, 0, *path, nullptr);
        }
        if (failure) {
            // The failure may come from the file changing during the capture. In that case the
            // change is reported, as it is the real obstacle, and not the capture error.
            const VeltoExternalDiskState again = VeltoExternalDiskState::inspect(*path);
            if (again != *savedExternalDiskState_) return reportChangeInsteadOfFollowing(again);
            return refuse("Live Edits unavailable \u2014 " + *failure);
        }
    } else {
        // The baseline is already a private snapshot, so the edit path and its journal can stay as
        // they are.
        followsLiveEdits_ = true;
        liveEditsRequested_ = true;
    }
    liveEditPauseMessage_.reset();
    liveEditConflictSheetSuppressed_ = false;
    liveEditRaceCount_ = 0;
    externalConflictNoticePresented_ = false;
    refreshTooltip();
    // Can only differ on the branch that already had a snapshot, since the other one required the
    // two to match. The change that arrived while not following is then merged at once.
    if (current != *savedExternalDiskState_) startLiveEditScan(current);
    if (environment_.updateMainMenu) environment_.updateMainMenu();
}

// Following cannot start from a version the edits are not relative to: the
// user is asked again, even when the alert was shown for this change before.
void VeltoMacDocument::reportChangeInsteadOfFollowing(const VeltoExternalDiskState& state) {
    recordExternalChange(state, false);
    presentExternalChangeAlert(true);
}

// Returns whether a conflict is on record, including one from earlier. While following, a change
// may only have scheduled a check, and the result can still be false.
bool VeltoMacDocument::inspectExternalFileChangeNow(bool announces) {
    if (const auto path = documentPath(); path && savedExternalDiskState_) {
        handleExternalDiskState(VeltoExternalDiskState::inspect(*path), announces);
    }
    return externalFileConflict_.has_value();
}

// Any thread: only the path is stored here; the rest waits for the main queue.
void VeltoMacDocument::presentedItemDidMove(const std::string& newPath) {
    setDocumentPath(newPath);
    environment_.mainQueue.async([self = QPointer<VeltoMacDocument>(this), newPath] {
        if (self) self->handlePresentedItemMove(newPath);
    });
}

void VeltoMacDocument::handlePresentedItemMove(const std::string& newPath) {
    Document::presentedItemDidMove(newPath);
    if (canvas_) canvas_->setDocumentURL(newPath);
    const VeltoExternalDiskState state = VeltoExternalDiskState::inspect(newPath);
    // A document that paused because its file vanished starts following again here, since the move
    // explains the disappearance.
    if (followsLiveEdits_ || liveEditMissingPathPause_) {
        followsLiveEdits_ = true;
        liveEditsRequested_ = true;
        liveEditMissingPathPause_ = false;
        liveEditPauseMessage_.reset();
        // The recorded change described the old path, so it is cleared before the file at the new
        // path is scanned.
        externalFileConflict_.reset();
        startLiveEditScan(state);
    } else {
        recordExternalChange(state, true);
    }
    adoptDiskIdentity(newPath, true, false);
    refreshWindowTitles();
}

void VeltoMacDocument::setLiveEditConflictsForTesting(std::vector<EditorLiveConflict> conflicts) {
    liveEditConflicts_ = std::move(conflicts);
    liveEditMergingConflict_.reset();
    liveEditConflictsDidChange();
}

} // namespace velto
