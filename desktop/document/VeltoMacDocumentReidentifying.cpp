/*
 * Ties the document to the file a save has just written and watches that file from then on.
 * markStateSaved resets the Live Edits and conflict state, maps the file, picks a baseline, starts
 * the monitor and moves recovery to a fresh journal before the old one is retired. A baseline copy
 * is made in the background; adoptSavedLiveEditBaseline takes it in on the main queue, while the
 * journal's writer can wait for it through a shared future. Generation counters for the monitor
 * and the copies make late callbacks harmless.
 */
#include <unistd.h>

#include <future>
#include <utility>

#include <QApplication>

#include "desktop/document/VeltoMacDocument.hpp"
#include "desktop/document/VeltoMacSavedTextSnapshot.hpp"
#include "desktop/documents/VeltoExternalFileChangeError.hpp"
#include "desktop/documents/VeltoRecoveryBaseIdentity.hpp"
#include "desktop/recovery/StandardizedPath.hpp"
#include "desktop/recovery/VeltoRecoveryJournalFormat.hpp"

namespace velto {

// Clears only what is reported to the user and the authorization; the monitor, journal and saved
// disk state are left to the caller.
void VeltoMacDocument::clearRecoveryAndExternalChangeState() {
    recoveredUnsavedEdits_ = false;
    recoveryOutcome_ = {};
    recoveryFailure_.reset();
    externalFileConflict_.reset();
    externalChangeMonitoringFailure_.reset();
    externalConflictNoticePresented_ = false;
    replacementAuthorization_.reset();
}

void VeltoMacDocument::markStateSaved() {
    // A file URL wins over the document path. For untitled text the path may be the backing file
    // itself, which is then not removed. With no adoption passed, the whole current text counts as
    // saved.
    markStateSaved(fileURL() ? fileURL() : documentPath());
}

// An adoption describes a save that wrote while the user could type: the state it wrote, its text,
// the identity on disk and the edits made since. Without one, the current state is the saved one.
void VeltoMacDocument::markStateSaved(const std::optional<std::string>& fileSystemPath,
                                      const VeltoMacSaveAdoption* adoption) {
    stopExternalFileMonitor();
    forgetPendingLiveEditBaseline();
    ++liveEditAttemptGeneration_;
    liveEditAttemptState_.reset();
    liveEditRaceCount_ = 0;
    liveEditDebounceScheduled_ = false;
    liveSaveRetryCount_ = 0;
    // If the save took state 7 and typing went on to 9, the saved state is 7 and the later edits
    // lead from there to 9.
    savedStateIdentity_ = adoption ? adoption->stateIdentity : editPath_ ? editPath_->stateIdentity() : 0;
    requiresInitialPromisedSave_ = false;
    promisedFileURL_.reset();
    // The backing file goes once the text lives elsewhere. Both paths are standardized, so another
    // spelling of the same path does not delete the file just saved.
    if (untitledBackingPath_ &&
        (!fileSystemPath || standardizePath(*untitledBackingPath_) != standardizePath(*fileSystemPath))) {
        ::unlink(untitledBackingPath_->c_str());
        untitledBackingPath_.reset();
    }
    // Typing after this must not join the undo step that ends at the saved state, or undo could no
    // longer stop there.
    if (editPath_) editPath_->breakCoalescing();
    liveEditTracker_.reset();
    liveEditPauseMessage_.reset();
    liveEditConflicts_.clear();
    liveEditMergingConflict_.reset();
    if (canvas_) canvas_->setLiveEditConflicts(liveEditConflicts_, false);
    // Following stopped only because the file was gone; saved, it is back.
    if (liveEditMissingPathPause_) liveEditsRequested_ = true;
    liveEditMissingPathPause_ = false;
    liveEditConflictSheetSuppressed_ = false;
    clearRecoveryAndExternalChangeState();
    // Edits typed while the save wrote keep the document edited.
    const bool keepsLaterEdits = adoption && !adoption->laterEdits.empty();
    // Later edits alone do not make the document edited: typed to state 8 and undone back to a
    // saved state 7, it counts as unchanged.
    platformUpdateChangeCount(keepsLaterEdits && editPath_ && editPath_->stateIdentity() != savedStateIdentity_
                                  ? ChangeType::done
                                  : ChangeType::cleared);
    refreshWindowTitles();
    // The old journal is retired off the main thread once the fresh one is
    // attached and holds any later edits durably; attaches ignore it until
    // it is gone.
    std::shared_ptr<VeltoMacEditRecovery> retiring = std::exchange(editRecovery_, nullptr);
    // Listed before the fresh attach below, which passes this set as the journals to ignore.
    if (retiring) retiringRecoveryURLs_.insert(retiring->filePath());
    // Can be called on each way out: once the old journal is handed over or discarded, a further
    // call does nothing.
    const auto retire = [this, &retiring] {
        if (!retiring) return;
        // Its failures no longer concern the document.
        retiring->setOnFailure(nullptr);
        retireEditRecovery(std::move(retiring));
        retiring.reset();
    };
    if (!fileSystemPath || !editPath_) return retire();
    const std::string& path = *fileSystemPath;

    setDocumentPath(path);
    if (canvas_) canvas_->setDocumentURL(path);
    auto mapped = VeltoMappedDocument::open(path, static_cast<uint64_t>(std::numeric_limits<int64_t>::max()));
    // The save itself stands. What needs the file's identity is switched off: baseline, following,
    // disk comparison and journal.
    if (!mapped) {
        liveEditBaseline_.reset();
        liveEditBaselineIsSnapshot_ = false;
        followsLiveEdits_ = false;
        liveEditsRequested_ = false;
        savedExternalDiskState_.reset();
        externalChangeMonitoringFailure_ = "Velto saved the file but cannot monitor or identify later external "
                                           "changes: " +
                                           mapped.error().message() +
                                           ". Save As before continuing if another program may edit this path.";
        recoveryFailure_ = "Crash recovery is unavailable because the saved file identity could not be inspected.";
        retire();
    } else {
        const VeltoRecoveryBaseIdentity mappedIdentity = VeltoRecoveryBaseIdentity::fromMapped(**mapped);
        // The saved version is the one the writer put in place; a file that
        // differs from it by now was changed by another program.
        const VeltoRecoveryBaseIdentity identity = adoption ? adoption->written.identity : mappedIdentity;
        // True if the file was touched during the exchange or no longer has the identity the
        // writer left.
        const bool changedSinceWrite = adoption && (adoption->written.touchedDuringExchange || mappedIdentity != identity);
        VeltoMacSavedTextSnapshot written =
            adoption ? adoption->text : VeltoMacSavedTextSnapshot::freeze(editPath_->source()->table());
        if (liveEditsRequested_) {
            // Following resumes at once; a change seen before the copy
            // arrives is examined when it does.
            followsLiveEdits_ = true;
            liveEditBaseline_.reset();
            liveEditBaselineIsSnapshot_ = false;
            // The mapping is the fallback if the copy fails. It is null when the file has changed
            // since, so the other program's text cannot become the baseline.
            captureSavedLiveEditBaseline(identity, changedSinceWrite ? nullptr : *mapped, std::move(written));
        } else if (changedSinceWrite) {
            // The mapping shows the other program's version, not the saved one.
            followsLiveEdits_ = false;
            liveEditBaseline_.reset();
            liveEditBaselineIsSnapshot_ = false;
            captureSavedLiveEditBaseline(identity, nullptr, std::move(written));
        } else {
            followsLiveEdits_ = false;
            // Without following, the mapping of the unchanged file serves as baseline and no copy
            // is made.
            liveEditBaseline_ = *mapped;
            liveEditBaselineIsSnapshot_ = false;
        }
        if (keepsLaterEdits) {
            for (const auto& [mutation, stateAfter] : adoption->laterEdits) {
                // The tracker was reset above, so it is fed the later edits in order. The flag
                // marks an edit that brings the text back to the saved state. After the first
                // refusal the rest are not recorded, as they build on it.
                if (liveEditTracker_.record(mutation, stateAfter == savedStateIdentity_)) continue;
                if (followsLiveEdits_) pauseLiveEdits("Live Edits paused \u2014 local changes could not be tracked safely");
                break;
            }
        }
        // Set before adoptDiskIdentity, which compares the file with it.
        savedExternalDiskState_ = VeltoExternalDiskState::file(identity);
        adoptModificationDate(identity);
        adoptDiskIdentity(path, true, false);
        // A journal under the fresh journal's own name must be gone first.
        if (retiring && retiring->baseIdentity() == identity &&
            retiring->pathHash() == recoveryPathHash(standardizePath(path))) {
            retiring->discard();
            retiringRecoveryURLs_.erase(retiring->filePath());
            retiring.reset();
        }
        const std::vector<std::string> ignoring(retiringRecoveryURLs_.begin(), retiringRecoveryURLs_.end());
        // Replay is off: editPath_ already holds these edits.
        auto attached = VeltoMacEditRecovery::attach(path, identity, *editPath_, std::nullopt, false, ignoring,
                                                     environment_.recovery);
        if (attached) {
            editRecovery_ = std::shared_ptr<VeltoMacEditRecovery>(std::move(*attached));
            recoveryOutcome_ = editRecovery_->openOutcome();
            installRecoveryObservers(editRecovery_, editPath_);
            if (keepsLaterEdits) {
                for (const auto& [mutation, stateAfter] : adoption->laterEdits) {
                    if (editRecovery_->record(mutation, stateAfter == savedStateIdentity_)) continue;
                    recoveryFailure_ = editRecovery_->failureDescription().value_or(
                        "Crash recovery is unavailable. Save the document now.");
                    break;
                }
                // Until this is durable the old journal still holds the edits.
                if (!editRecovery_->flushDurably() && !recoveryFailure_) {
                    // The flush runs even if recording failed, but a message from recording is
                    // kept, as it tells of the first failure.
                    recoveryFailure_ = editRecovery_->failureDescription().value_or(
                        "Crash recovery is unavailable. Save the document now.");
                }
                // After the flush, which must not wait for the baseline copy.
                keepRecoveryBase();
            }
        } else {
            recoveryFailure_ = "Crash recovery is unavailable: " + attached.error().description() + ".";
            installRecoveryObservers(nullptr, editPath_);
        }
        // Last, after the flush, so the later edits are in the fresh journal before the old one
        // goes.
        retire();
    }
    refreshTooltip();
    refreshWindowTitles();
}

// A copy under way is not stopped; the raised generation makes its result be dropped on arrival. A
// journal writer that already holds the future still gets the text.
void VeltoMacDocument::forgetPendingLiveEditBaseline() {
    ++liveEditBaselineGeneration_;
    pendingLiveEditBaseline_.reset();
}

// The copy is made from the pieces the save streamed, not from the file,
// which another program may already be rewriting.
void VeltoMacDocument::captureSavedLiveEditBaseline(const VeltoRecoveryBaseIdentity& identity,
                                                    std::shared_ptr<VeltoMappedDocument> mapping,
                                                    VeltoMacSavedTextSnapshot text) {
    // Raises the generation first, so the number read next belongs to this copy alone.
    forgetPendingLiveEditBaseline();
    const uint64_t generation = liveEditBaselineGeneration_;
    auto made = std::make_shared<std::promise<std::shared_ptr<const VeltoMappedDocument>>>();
    // Shared, so that the journal's writer can wait on the same result as the document.
    pendingLiveEditBaseline_ = made->get_future().share();
    environment_.runInBackground([self = QPointer<VeltoMacDocument>(this),
                                  text = std::move(text),
                                  byteCount = identity.byteCount, made, mapping = std::move(mapping),
                                  calls = environment_.fileSystemCalls, mainQueue = environment_.mainQueue,
                                  generation]() mutable {
        auto captured = text.capture(byteCount, *calls);
        // Set on the background thread before the hop to the main queue, so a waiting writer goes
        // on even while the main thread is busy. Null stands for a failed copy.
        made->set_value(captured ? *captured : nullptr);
        mainQueue.async([self, captured = std::move(captured), mapping = std::move(mapping), generation]() mutable {
            if (self) self->adoptSavedLiveEditBaseline(std::move(captured), std::move(mapping), generation);
        });
    });
}

void VeltoMacDocument::adoptSavedLiveEditBaseline(
    std::expected<std::shared_ptr<VeltoMappedDocument>, VeltoLiveEditSnapshotFailure> captured,
    std::shared_ptr<VeltoMappedDocument> mapping, uint64_t generation) {
    // A newer save, a load or a close has replaced this copy.
    if (generation != liveEditBaselineGeneration_) return;
    pendingLiveEditBaseline_.reset();
    if (captured) {
        liveEditBaseline_ = std::move(*captured);
        liveEditBaselineIsSnapshot_ = true;
    } else {
        // May be null, if the file had already changed when the copy began; there is then no
        // baseline.
        liveEditBaseline_ = std::move(mapping);
        liveEditBaselineIsSnapshot_ = false;
        // Dropped even when not following, so the next save does not resume by itself.
        liveEditsRequested_ = false;
        if (followsLiveEdits_) {
            followsLiveEdits_ = false;
            ++liveEditAttemptGeneration_;
            liveEditAttemptState_.reset();
            liveEditDebounceScheduled_ = false;
            liveEditPauseMessage_ = "Live Edits unavailable after Save \u2014 " + message(captured.error());
            if (canvas_) canvas_->showLiveEditPausedFeedback(*liveEditPauseMessage_);
            refreshTooltip();
            if (environment_.updateMainMenu) environment_.updateMainMenu();
            // A live save waiting for this baseline cannot go on, so it is ended with an error.
            completePendingLiveSave(externalFileChangeError(VeltoExternalFileChangeError::changedBeforeSave));
        }
    }
    // A change made while the copy was under way: merged when following,
    // reported otherwise.
    if (const auto path = documentPath(); path && savedExternalDiskState_) {
        handleExternalDiskState(VeltoExternalDiskState::inspect(*path), true);
    }
}

// Starts a new monitor and compares the file with savedExternalDiskState_, which the caller must
// have set. A difference is handled as an outside change unless adoptsStatusChange allows it and
// the content identity is the same.
void VeltoMacDocument::adoptDiskIdentity(const std::string& fileSystemPath, bool announces, bool adoptsStatusChange) {
    stopExternalFileMonitor();
    externalChangeMonitoringFailure_.reset();
    const uint64_t generation = externalMonitorGeneration_;
    // Started before the file is inspected, so a change between the two steps is not missed.
    externalFileMonitor_ = environment_.startMonitor(
        fileSystemPath,
        [self = QPointer<VeltoMacDocument>(this), generation](const VeltoExternalDiskState& state) {
            // Drops events of an earlier monitor, those before the first comparison is done, and
            // those during the document's own protected save.
            if (!self || generation != self->externalMonitorGeneration_ || !self->externalFileMonitoringReady_ ||
                self->protectedSaveInProgress_) {
                return;
            }
            self->handleExternalDiskState(state, true);
        },
        environment_.mainQueue);
    const VeltoExternalDiskState state = VeltoExternalDiskState::inspect(fileSystemPath);
    // An empty saved state equals no inspected state, so it also takes this branch.
    if (std::optional(state) != savedExternalDiskState_) {
        const bool onlyStatusChanged = adoptsStatusChange && savedExternalDiskState_ &&
                                       savedExternalDiskState_->kind() == VeltoExternalDiskState::Kind::file &&
                                       state.kind() == VeltoExternalDiskState::Kind::file &&
                                       savedExternalDiskState_->identity().hasSameContentIdentity(state.identity());
        if (onlyStatusChanged) {
            savedExternalDiskState_ = state;
            // The journal must name the identity just adopted, or it would belong to a version no
            // longer on disk.
            if (editRecovery_ && !editRecovery_->rebaseBaseIdentity(state.identity())) {
                recoveryFailure_ = "Crash recovery could not adopt the final open identity. Save the document now.";
            }
        } else {
            handleExternalDiskState(state, announces);
        }
    }
    // Reported only if the file matches the saved state; a real difference has been handled above.
    if (!externalFileMonitor_ && std::optional(state) == savedExternalDiskState_) {
        externalChangeMonitoringFailure_ =
            "Live external-change monitoring is unavailable. Velto will still recheck the file before every Save.";
        refreshTooltip();
        refreshWindowTitles();
    }
    externalFileMonitoringReady_ = true;
}

// Ends a running save first, because that can replace the journal to be flushed. With no journal
// it succeeds only if no recovery failure is on record.
bool VeltoMacDocument::flushEditRecovery() {
    finishSaving();
    if (editRecovery_) return editRecovery_->flushDurably();
    return !recoveryFailure_.has_value();
}

// Only asks for the flush: it ends no save and returns no result, unlike flushEditRecovery.
void VeltoMacDocument::requestEditRecoveryFlush() {
    if (editRecovery_) editRecovery_->requestDurableFlush();
}

} // namespace velto
