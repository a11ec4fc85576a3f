/*
 * Takes a document's text to disk and settles what follows. save() sorts each request: it waits
 * behind a running write, is refused for a read-only target, is parked until an outside change is
 * merged, or is written. A save to the document's own location passes prepareProtectedSave(),
 * startSaveWrite() and, back on the main queue, adoptSaveWrite(); other saves go to the base class
 * with a completion that ends in completeSave(). The save boundary holds the disk state a write
 * may replace, and has to be set before a guarded write starts and cleared once it ends.
 */
#include <fcntl.h>
#include <unistd.h>

#include "desktop/document/VeltoMacDocument.hpp"
#include "desktop/document/VeltoMacSavedTextSnapshot.hpp"
#include "desktop/documents/VeltoExternalFileChangeError.hpp"
#include "desktop/documents/VeltoMacGuardedSave.hpp"
#include "desktop/framework/DocumentPaths.hpp"
#include "desktop/recovery/StandardizedPath.hpp"
#include "markdown/storage/PieceTableMarkdownSource.hpp"
#include "markdown/storage/VeltoPieceTable.hpp"

namespace velto {

namespace {

DocumentError guardedSaveError(const VeltoGuardedSaveError& error) {
    switch (error.kind) {
    case VeltoGuardedSaveError::Kind::changed:
        return externalFileChangeError(error.change);
    case VeltoGuardedSaveError::Kind::posix:
        return DocumentError::posix(error.errorNumber);
    case VeltoGuardedSaveError::Kind::invalidFileName:
        return DocumentError::invalidFileName();
    case VeltoGuardedSaveError::Kind::contents:
        // streamText() marks a failed read of the text by its message. The error number alone
        // would not do, since a failing write to the disk can report EIO as well.
        if (error.contents.message == VeltoMacDocumentSourceReadError::errorDescription()) {
            return VeltoMacDocumentSourceReadError::documentError();
        }
        return DocumentError::make(DocumentError::posixDomain, error.contents.errorNumber, error.contents.message);
    }
    return DocumentError::fileWriteUnknown();
}

// Streams the text into `descriptor`, refusing when the bytes behind the
// unedited text could not all be read (the original file shrank under its
// mapping): a save must never write zeros or a partial text.
std::expected<void, VeltoSaveContentsError> streamText(PieceTableMarkdownSource& source, int descriptor) {
    const auto written =
        VeltoMacSavedTextSnapshot::freeze(source.table()).writeTo(descriptor, *DocumentFileSystemCalls::standard());
    if (written) return {};
    if (written.error().readingText) {
        return std::unexpected(VeltoSaveContentsError{EIO, VeltoMacDocumentSourceReadError::errorDescription()});
    }
    const int failure = written.error().errorNumber;
    return std::unexpected(VeltoSaveContentsError{failure, VeltoPieceTableError::io(failure).message()});
}

} // namespace

bool VeltoMacDocument::isExternalFileChange(const std::optional<DocumentError>& error) {
    return error && error->isExternalFileChange();
}

// Both sides are standardized, so two spellings that reduce to one path match. Either the file URL
// or documentPath() is enough; with neither set the answer is false and save() treats the path as
// a new location.
bool VeltoMacDocument::isDocumentLocation(const std::string& path) const {
    const std::string target = standardizePath(path);
    if (fileURL() && standardizePath(*fileURL()) == target) return true;
    const auto stored = documentPath();
    return stored && standardizePath(*stored) == target;
}

// Parks a save until the disk change in `state` has been dealt with. True means the completion was
// moved into pendingLiveSave_ and will be answered from there. False means another save is already
// parked and the completion is untouched, so the caller still has to answer it.
bool VeltoMacDocument::waitForLiveEdit(const std::string& path, const std::string& type, SaveOperation operation,
                                       Completion& completion, const VeltoExternalDiskState& state) {
    if (pendingLiveSave_) return false;
    pendingLiveSave_ = VeltoMacPendingLiveSave{path, type, operation, std::move(completion)};
    startLiveEditScan(state);
    return true;
}

// True means the completion has been answered and the caller must stop. A target that does not
// exist passes, as there is nothing to replace, and so does saveTo.
bool VeltoMacDocument::refusesReadOnlyTarget(const std::string& path, SaveOperation operation, Completion& completion) {
    if (operation == SaveOperation::saveTo || ::access(path.c_str(), F_OK) != 0 || environment_.isWritable(path)) {
        return false;
    }
    // The save is over before the alert appears; choosing Save As there begins a separate save
    // flow, not a continuation of this one.
    if (completion) completion(DocumentError::userCancelled());
    DocumentAlert alert;
    alert.window = firstWindow();
    alert.sheet = alert.window != nullptr;
    alert.message = "\u201C" + fileNameOfPath(path) + "\u201D is read-only.";
    alert.informativeText = isDocumentEdited()
                                ? "You don't have permission to change this file, so Velto did not replace it. Save "
                                  "your version in another file to keep your changes."
                                : "You don't have permission to change this file, so Velto did not replace it. There "
                                  "are no unsaved changes; Save As keeps a copy in another file.";
    alert.buttons = {std::string(ExternalChangeChoice::saveAs), "Cancel"};
    alert.cancelButton = 1;
    // Answer 0 is the Save As button, the first in the list above. The document may be gone by the
    // time the user answers, hence the QPointer.
    interaction()->presentAlert(alert, [self = QPointer<VeltoMacDocument>(this)](int answer) {
        if (self && answer == 0) self->runSaveFlow(SaveOperation::saveAs);
    });
    return true;
}

void VeltoMacDocument::save(const std::string& path, const std::string& type, SaveOperation operation,
                            Completion completion) {
    // One write at a time: a save asked for during a write is admitted after
    // that write is adopted.
    if (saveInFlight_) {
        queuedSaves_.push_back(VeltoMacPendingLiveSave{path, type, operation, std::move(completion)});
        return;
    }
    // A file whose mode denies the user writing is never replaced by a save.
    if (refusesReadOnlyTarget(path, operation, completion)) return;
    bool promisedSave = false;
    // saveTo skips the boundary and live edit checks altogether, even for the document's own path,
    // and goes straight to the base class.
    if (operation != SaveOperation::saveTo) {
        if (requiresInitialPromisedSave_ && promisedFileURL_ && standardizePath(*promisedFileURL_) == standardizePath(path)) {
            const VeltoExternalDiskState state = VeltoExternalDiskState::inspect(standardizePath(path));
            // A promised file must not exist yet. Anything found at its path appeared from
            // elsewhere, so the save stops instead of replacing it.
            if (state.kind() != VeltoExternalDiskState::Kind::missing) {
                if (completion) completion(VeltoPromisedDocumentError::destinationAppeared(standardizePath(path)).documentError());
                return;
            }
            // The boundary makes writeSafely() take its guarded branch with "missing" as the
            // expected state, so a file that turns up after this check is still noticed.
            // completeSave() clears it when promisedSave is true.
            setSaveBoundary(VeltoMacSaveBoundary{state, false});
            protectedSaveInProgress_ = true;
            promisedSave = true;
        } else if (isDocumentLocation(path)) {
            if (followsLiveEdits_ && liveEditConflicts_.empty()) {
                const VeltoExternalDiskState state = VeltoExternalDiskState::inspect(path);
                // The disk no longer holds what was last saved or loaded, so the outside change
                // has to be merged before this text may replace it. resumePendingLiveSave() later
                // sends the same request through save() again.
                if (std::optional(state) != savedExternalDiskState_) {
                    if (liveSaveRetryCount_ <= maximumLiveSaveRetries && waitForLiveEdit(path, type, operation, completion, state)) {
                        return;
                    }
                    liveSaveRetryCount_ = 0;
                    // The completion is still here to be called: either the retry limit stopped
                    // the wait from being tried, or waitForLiveEdit() returned false without
                    // moving it.
                    if (completion) completion(DocumentError::fileWriteUnknown());
                    return;
                }
            }
            // An empty result means go ahead, and leaves the boundary set for startSaveWrite() to
            // read.
            if (auto refused = prepareProtectedSave(path)) {
                if (completion) completion(refused);
                return;
            }
            return startSaveWrite(VeltoMacPendingLiveSave{path, type, operation, std::move(completion)});
        }
    }
    Document::save(path, type, operation,
                   [self = QPointer<VeltoMacDocument>(this), path, type, operation, promisedSave, completion](std::optional<DocumentError> error) {
                       // The request is answered even when the document has been destroyed; only
                       // the bookkeeping in completeSave() is skipped.
                       if (!self) {
                           if (completion) completion(error);
                           return;
                       }
                       self->completeSave(error, path, type, operation, promisedSave, false, completion);
                   });
}

void VeltoMacDocument::startSaveWrite(VeltoMacPendingLiveSave save) {
    const std::optional<VeltoMacSaveBoundary> boundary = saveBoundary();
    if (!editPath_ || !boundary) {
        // Passes guardedSave as true so that completeSave() also takes down the protection
        // prepareProtectedSave() put up.
        return completeSave(DocumentError::fileWriteUnknown(), save.url, save.typeName, save.operation, false, true,
                            std::move(save.completion));
    }
    // The piece list only: the bytes it names are never rewritten, so typing
    // goes on while the queue writes them.
    auto write = std::make_shared<VeltoMacSaveWrite>(
        VeltoMacSaveWrite::Request{save.url, boundary->state, boundary->replaces,
                                   VeltoMacSavedTextSnapshot::freeze(editPath_->source()->table()),
                                   beforeExchangeForTesting_, saveCallsForTesting_});
    // Set before the task is handed over, because adoptSaveWrite() accepts only the write recorded
    // here. The state identity is taken in the same turn as the frozen text, so it names exactly
    // the state being written.
    saveInFlight_ = SaveInFlight{write, std::move(save), editPath_, editPath_->stateIdentity(), {}};
    // Typing during the write starts a new undo step, so the written state
    // stays one the history can return to.
    editPath_->breakCoalescing();
    // The task owns the write and touches the document only on the main queue. A document
    // destroyed meanwhile does not stop the write; its result is simply not adopted.
    auto task = [write, self = QPointer<VeltoMacDocument>(this), mainQueue = environment_.mainQueue] {
        write->run();
        mainQueue.async([self, write] {
            if (self) self->adoptSaveWrite(write);
        });
    };
    if (environment_.runSaveWrite) {
        environment_.runSaveWrite(std::move(task));
    } else {
        if (!saveQueue_) saveQueue_ = std::make_unique<SerialQueue>("velto.save");
        saveQueue_->async(std::move(task));
    }
    // A write that ran at once is adopted at once.
    if (write->isFinished()) adoptSaveWrite(write);
}

void VeltoMacDocument::adoptSaveWrite(const std::shared_ptr<VeltoMacSaveWrite>& write) {
    // Adoption can be asked for twice for one write: directly by startSaveWrite() or
    // finishSaving(), and by the block the task posted. The first call clears saveInFlight_, which
    // turns the later one into a no-op.
    if (!saveInFlight_ || saveInFlight_->write != write) return;
    // Taken out before any completion runs, so that a completion which calls save() starts a write
    // instead of queueing behind one that is already over.
    SaveInFlight saved = std::move(*saveInFlight_);
    saveInFlight_.reset();
    const VeltoMacSaveWrite::Result& result = write->finish();
    VeltoMacPendingLiveSave& save = saved.save;
    if (!result) {
        completeSave(guardedSaveError(result.error()), save.url, save.typeName, save.operation, false, true,
                     std::move(save.completion));
    } else if (saved.editPath.lock() != editPath_) {
        // The text was replaced meanwhile (never while a write runs, as
        // reloads wait for it): what was written is a disk version this
        // text has not seen.
        endProtectedSave(std::nullopt, false);
        handleExternalDiskState(VeltoExternalDiskState::inspect(save.url), true);
        if (save.completion) save.completion(std::nullopt);
    } else {
        setFileURL(save.url);
        setFileType(save.typeName);
        // Typing may have moved the document on since the write began. The adoption therefore
        // carries the written text and its state identity, not the current ones.
        const VeltoMacSaveAdoption adoption{*result, write->text(), saved.stateIdentity, std::move(saved.laterEdits)};
        completeSave(std::nullopt, save.url, save.typeName, save.operation, false, true, std::move(save.completion),
                     &adoption);
    }
    runQueuedSaves();
}

// Stops as soon as one of the saves starts a write. With A and B queued, A's write sets
// saveInFlight_ and ends the loop; B stays queued until adoptSaveWrite() for A calls this again.
// Each entry is popped before save() runs, since save() can come back here when its write finishes
// at once.
void VeltoMacDocument::runQueuedSaves() {
    while (!saveInFlight_ && !queuedSaves_.empty()) {
        VeltoMacPendingLiveSave next = std::move(queuedSaves_.front());
        queuedSaves_.pop_front();
        save(next.url, next.typeName, next.operation, std::move(next.completion));
    }
}

// Blocks the calling thread until no save is running or queued. finish() performs a write that the
// queue has not started yet, and adopting it starts the next queued one, which the loop then
// finishes in turn.
void VeltoMacDocument::finishSaving() {
    while (isSaving()) {
        if (!saveInFlight_) {
            runQueuedSaves();
            continue;
        }
        // A copy, because adoptSaveWrite() takes its argument by reference and resets
        // saveInFlight_.
        const std::shared_ptr<VeltoMacSaveWrite> write = saveInFlight_->write;
        write->finish();
        adoptSaveWrite(write);
    }
}

// Decides whether the file on disk may be replaced. On success it returns nothing and leaves the
// boundary and protectedSaveInProgress_ set, so the caller must follow with a write that ends in
// completeSave(). On refusal the user has already been told, which is why the error is
// userCancelled.
std::optional<DocumentError> VeltoMacDocument::prepareProtectedSave(const std::string& path) {
    if (!liveEditConflicts_.empty()) {
        if (canvas_) canvas_->showLiveEditPausedFeedback("Resolve local conflicts before saving");
        return DocumentError::userCancelled();
    }
    const VeltoExternalDiskState inspected = VeltoExternalDiskState::inspect(path);
    // An authorization is good for one attempt: it is taken out here even if this save is then
    // refused.
    const std::optional<VeltoExternalDiskState> authorization = std::exchange(replacementAuthorization_, std::nullopt);
    std::optional<VeltoExternalDiskState> expected;
    // An authorization that is not replaceable leaves `expected` empty and does not fall back to
    // the saved state, so the save is refused. Without one, an unresolved external conflict has
    // the same effect.
    if (authorization) {
        if (authorization->isReplaceable()) expected = authorization;
    } else if (!externalFileConflict_ && savedExternalDiskState_) {
        expected = savedExternalDiskState_;
    }
    // Permission covers one exact disk state. If the user agreed to replace state A and the file
    // has since become B, the comparison fails and the alert is shown again for B.
    if (expected && inspected == *expected) {
        setSaveBoundary(VeltoMacSaveBoundary{*expected, authorization.has_value()});
        protectedSaveInProgress_ = true;
        return std::nullopt;
    }
    recordExternalChange(inspected, false);
    presentExternalChangeAlert(true);
    return DocumentError::userCancelled();
}

// Common end of saves from both the guarded and the base class path. It takes down the protection
// first, then either parks the save for another merge, reports the error, or marks the state
// saved. Every way out answers the completion or hands it to waitForLiveEdit().
void VeltoMacDocument::completeSave(const std::optional<DocumentError>& error, const std::string& path,
                                    const std::string& type, SaveOperation operation, bool promisedSave,
                                    bool guardedSave, Completion completion, const VeltoMacSaveAdoption* adoption) {
    if (promisedSave) {
        setSaveBoundary(std::nullopt);
        protectedSaveInProgress_ = false;
    }
    if (guardedSave) {
        if (!isExternalFileChange(error) || !followsLiveEdits_) {
            endProtectedSave(error, true);
        } else {
            // The file changed under the write while live edits are followed. Without local
            // conflicts the change can be merged and the save tried again, so it is not recorded
            // as an external conflict; with conflicts the error is reported below.
            const bool hasConflicts = !liveEditConflicts_.empty();
            endProtectedSave(error, hasConflicts);
            if (!hasConflicts) {
                const VeltoExternalDiskState state = VeltoExternalDiskState::inspect(path);
                // The count starts at 0, so the first failure stores 1. The failure that would
                // take it past maximumLiveSaveRetries sets it back to 0 and gives up, which keeps
                // a file that changes constantly from holding the save forever.
                const int64_t next = liveSaveRetryCount_ + 1;
                if (next > maximumLiveSaveRetries || pendingLiveSave_) {
                    liveSaveRetryCount_ = 0;
                    if (completion) completion(DocumentError::fileWriteUnknown());
                    return;
                }
                liveSaveRetryCount_ = next;
                // The result needs no check: pendingLiveSave_ was found empty just above, the only
                // condition under which this returns false.
                waitForLiveEdit(path, type, operation, completion, state);
                return;
            }
        }
    }
    if (error) {
        liveSaveRetryCount_ = 0;
        if (completion) completion(error);
        return;
    }
    // saveTo writes a copy elsewhere, so the document's own saved state stays as it was.
    if (operation != SaveOperation::saveTo) markStateSaved(path, adoption);
    if (completion) completion(std::nullopt);
}

void VeltoMacDocument::endProtectedSave(const std::optional<DocumentError>& error, bool recordsExternalChange) {
    setSaveBoundary(std::nullopt);
    protectedSaveInProgress_ = false;
    if (!error) return;
    const auto path = documentPath();
    const VeltoExternalDiskState state = path ? VeltoExternalDiskState::inspect(*path) : VeltoExternalDiskState::unsafe();
    // A failure that left the file alone records nothing: after a full disk, for example, the
    // state still equals the saved one. Any other state means the file also changed, whatever the
    // error says. Without a document path the state counts as unsafe.
    if (recordsExternalChange && (isExternalFileChange(error) || std::optional(state) != savedExternalDiskState_)) {
        recordExternalChange(state, false);
    }
}

// Runs on the calling thread, unlike startSaveWrite(). A boundary, such as the one save() sets for
// a promised file, selects the guarded write; without one the base class does the work.
std::expected<void, DocumentError> VeltoMacDocument::writeSafely(const std::string& path, const std::string& type,
                                                                 SaveOperation operation) {
    const std::optional<VeltoMacSaveBoundary> boundary = saveBoundary();
    if (!boundary) return Document::writeSafely(path, type, operation);
    if (!editPath_) return std::unexpected(DocumentError::fileWriteUnknown());
    const std::shared_ptr<PieceTableMarkdownSource> source = editPath_->source();
    auto written = VeltoMacGuardedSave::write(
        path, boundary->state, boundary->replaces, VeltoMacGuardedSave::defaultPermissions, true,
        [source](int32_t descriptor) { return streamText(*source, descriptor); }, beforeExchangeForTesting_);
    if (!written) return std::unexpected(guardedSaveError(written.error()));
    return {};
}

// Writes the current text straight to `path`, without comparing the disk against a boundary. The
// type argument has no effect.
std::expected<void, DocumentError> VeltoMacDocument::write(const std::string& path, const std::string&) {
    if (!editPath_) return std::unexpected(DocumentError::fileWriteUnknown());
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    const int descriptor = writeOpenForTesting_ ? writeOpenForTesting_(path.c_str(), flags, createdFileMode)
                                                : ::open(path.c_str(), flags, createdFileMode);
    if (descriptor < 0) return std::unexpected(DocumentError::noPermission());
    auto streamed = streamText(*editPath_->source(), descriptor);
    ::close(descriptor);
    if (!streamed) {
        if (streamed.error().message == VeltoMacDocumentSourceReadError::errorDescription()) {
            return std::unexpected(VeltoMacDocumentSourceReadError::documentError());
        }
        return std::unexpected(DocumentError::make(DocumentError::posixDomain, streamed.error().errorNumber,
                                                   streamed.error().message));
    }
    return {};
}

// A replacement authorization, if one is set, is used up by prepareProtectedSave() on the way. The
// path is captured so that an error names the file this save was for, even if the document's URL
// changes meanwhile.
void VeltoMacDocument::performAuthorizedSave() {
    if (!fileURL()) return;
    save(*fileURL(), fileType(), SaveOperation::save,
         [self = QPointer<VeltoMacDocument>(this), path = *fileURL()](std::optional<DocumentError> error) {
             if (error && self) self->presentSaveError(*error, path);
         });
}

// Begins merging an outside change, one attempt at a time: liveEditAttemptState_ being set blocks
// another. A state equal to the saved one leaves nothing to merge.
void VeltoMacDocument::startLiveEditScan(const VeltoExternalDiskState& state) {
    if (!followsLiveEdits_ || std::optional(state) == savedExternalDiskState_ || liveEditAttemptState_) return;
    // The file is being replaced by a save; its adoption inspects it again.
    if (saveInFlight_) return;
    // The baseline of the last save is still being copied; its arrival
    // examines the file again.
    if (pendingLiveEditBaseline_) return;
    const double elapsed = uptime() - lastLocalEditUptime_;
    if (elapsed < liveEditQuietPeriod || (editPath_ && editPath_->inputting()) || (canvas_ && canvas_->hasMarkedText())) {
        // During the quiet period the check waits out the remainder. If that period is over but
        // text is still being composed, the difference is negative and liveEditMinimumRetryDelay
        // applies instead.
        scheduleLiveEditCheck(std::max(liveEditQuietPeriod - elapsed, liveEditMinimumRetryDelay));
        return;
    }
    const auto path = documentPath();
    if (state.kind() == VeltoExternalDiskState::Kind::file && path && liveEditBaseline_ && liveEditTracker_.isAvailable()) {
        ++liveEditAttemptGeneration_;
        liveEditAttemptState_ = state;
        // The number travels with the result, so that the handler can tell this attempt's outcome
        // from a later attempt's.
        const uint64_t generation = liveEditAttemptGeneration_;
        // The scan works on captured copies and shared objects only; the document is reached again
        // on the main queue, if it still exists.
        environment_.runInBackground([self = QPointer<VeltoMacDocument>(this), path = *path, state,
                                      baseline = liveEditBaseline_, calls = environment_.fileSystemCalls, generation,
                                      mainQueue = environment_.mainQueue] {
            VeltoMacLiveEditScanOutcome outcome = scanLiveEditChange(path, state.identity(), *baseline, *calls);
            mainQueue.async([self, outcome = std::move(outcome), state, generation]() mutable {
                if (self) self->handleLiveEditScanOutcome(std::move(outcome), state, generation);
            });
        });
        return;
    }
    if (followsLiveEdits_) {
        // A file that is gone or not a plain file, a missing baseline or an unavailable tracker
        // leaves nothing to diff against, so the change becomes an external conflict for the user.
        pauseLiveEdits("Live Edits paused \u2014 this disk change cannot be merged safely");
        recordExternalChange(state, false);
    }
}

void VeltoMacDocument::resumePendingLiveSave() {
    if (!pendingLiveSave_) return;
    VeltoMacPendingLiveSave pending = std::move(*pendingLiveSave_);
    // Cleared before save() is called, because save() may need to park the request again and
    // waitForLiveEdit() refuses while one is held.
    pendingLiveSave_.reset();
    if (liveEditConflicts_.empty()) {
        save(pending.url, pending.typeName, pending.operation, std::move(pending.completion));
    } else if (pending.completion) {
        pending.completion(DocumentError::userCancelled());
    }
}

// Answers a parked save without writing anything. An empty error reports it as done.
void VeltoMacDocument::completePendingLiveSave(std::optional<DocumentError> error) {
    if (!pendingLiveSave_) return;
    VeltoMacPendingLiveSave pending = std::move(*pendingLiveSave_);
    pendingLiveSave_.reset();
    liveSaveRetryCount_ = 0;
    if (pending.completion) pending.completion(std::move(error));
}

// Any thread: the document's state is read on the main queue only.
void VeltoMacDocument::presentedItemDidChange() {
    // A change reported while the guarded writer exchanges the file is its own.
    environment_.mainQueue.async([self = QPointer<VeltoMacDocument>(this)] {
        // The flags are read when this block runs on the main queue, not when the change was
        // reported.
        if (self && self->externalFileMonitoringReady_ && !self->protectedSaveInProgress_) {
            self->inspectExternalFileChangeNow(true);
        }
    });
}

} // namespace velto
