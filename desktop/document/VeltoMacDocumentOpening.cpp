/*
 * Loads a document's text, attaches crash recovery to it and later lets go of both. A plain read,
 * an untitled document and a promised file all end in loadContents, which builds and checks the
 * new text in locals before it replaces the document's members. A large file is admitted before
 * its UTF-8 is fully checked; the rest is scanned in the background and the verdict returns on the
 * main queue. Journaled edits are replayed into the new edit path and then fed to the Live Edits
 * tracker. Generation counters raised by load and close let late callbacks be recognised and
 * dropped.
 */
#include <unistd.h>

#include <QMainWindow>

#include "desktop/accessibility/AccessibilityAnnouncer.hpp"
#include "desktop/document/VeltoMacDocument.hpp"
#include "desktop/documents/VeltoMacLiveEditSnapshot.hpp"
#include "desktop/documents/VeltoRecoveryBaseIdentity.hpp"
#include "desktop/recovery/StandardizedPath.hpp"
#include "editor/tokens/TokenEstimate.hpp"
#include "markdown/storage/PieceTableMarkdownSource.hpp"
#include "markdown/storage/ShiftRegistry.hpp"
#include "markdown/storage/VeltoPieceTable.hpp"
#include "markdown/storage/VeltoPrivateTemporaryFiles.hpp"

namespace velto {

namespace {

DocumentError mappingError(const VeltoMappedDocumentError& error) {
    return DocumentError::make("VeltoMappedDocumentError", static_cast<int64_t>(error.code), error.message());
}

} // namespace

std::expected<void, DocumentError> VeltoMacDocument::read(const std::string& path, const std::string&) {
    return loadContents(path, true, true);
}

// Without attachesRecovery there is no private copy, saved disk state, baseline or journal, and
// replaysRecovery has no effect, since it is only handed on to attachRecovery.
std::expected<void, DocumentError> VeltoMacDocument::loadContents(const std::string& fileSystemPath,
                                                                  bool attachesRecovery, bool replaysRecovery) {
    // Steps that may fail change nothing of the document.
    auto opened = VeltoMappedDocument::open(fileSystemPath, static_cast<uint64_t>(std::numeric_limits<int64_t>::max()));
    if (!opened) return std::unexpected(mappingError(opened.error()));
    std::shared_ptr<VeltoMappedDocument> mapping = *opened;
    // Taken before the private copy may replace the mapping: the journal and the saved disk state
    // must name the file on disk, not the copy.
    const VeltoRecoveryBaseIdentity identity = VeltoRecoveryBaseIdentity::fromMapped(*mapping);

    // Every opened file is read through a private copy when one can be made,
    // followed or not: another program that truncates or rewrites the file in
    // place then cannot take the unedited text away from under the edits.
    bool isSnapshot = false;
    // Kept in a local because the UTF-8 and piece table steps below can still fail, and the
    // current text would then keep its own message.
    std::optional<std::string> pauseMessage;
    // Following stopped only because the file was gone; loaded, it is back.
    const bool followingRequested = liveEditsRequested_ || liveEditMissingPathPause_;
    if (attachesRecovery) {
        auto snapshot = VeltoMacLiveEditSnapshot::capture(fileSystemPath, identity, *environment_.fileSystemCalls);
        if (snapshot) {
            mapping = *snapshot;
            isSnapshot = true;
        } else if (followingRequested) {
            // A failed copy does not fail the load. The mapping stays on the file itself, and the
            // message is set only if following was wanted.
            pauseMessage = "Live Edits unavailable \u2014 " + message(snapshot.error());
        }
    }

    // Bad bytes near the start refuse the file here even when its full check is put off.
    if (auto fault = mapping->inspectTextPrefix(utf8PrefixBytes).invalidUTF8Offset) {
        return std::unexpected(VeltoMacDocumentReadError::invalidUTF8(*fault).documentError());
    }
    UTF8AdmissionStatus admission = UTF8AdmissionStatus::valid();
    // The limit is inclusive: a file of exactly this size is still checked in full before it
    // opens, one byte more makes it pending.
    if (mapping->byteCount() <= synchronousUTF8AdmissionBytes) {
        const auto fault = mapping->inspectText().invalidUTF8Offset;
        // The scan has read the whole mapping, so its pages are dropped before the verdict is
        // looked at, on success and failure alike.
        mapping->discardPages(0, mapping->byteCount());
        if (fault) return std::unexpected(VeltoMacDocumentReadError::invalidUTF8(*fault).documentError());
    } else {
        admission = UTF8AdmissionStatus::pending();
    }

    VeltoPieceTableLimits limits;
    auto table = VeltoPieceTable::create(mapping, limits);
    if (!table) {
        return std::unexpected(
            DocumentError::make("VeltoPieceTableError", static_cast<int64_t>(table.error().code), table.error().message()));
    }
    auto source = std::make_shared<PieceTableMarkdownSource>(*table);
    auto newEditPath = std::make_shared<EditorEditPath>(source, std::make_shared<ShiftRegistry>(), EditorSelection::caret(0));

    // From here on the load cannot fail.
    stopExternalFileMonitor();
    promisedFileURL_.reset();
    requiresInitialPromisedSave_ = false;
    // The outgoing path is shared and may outlive this load; unhooked, its commits no longer reach
    // the document.
    if (editPath_) editPath_->setDidCommitMutation(nullptr);
    // Let go before attachRecovery opens a journal, which may be for the same path.
    if (editRecovery_) {
        editRecovery_->discard();
        editRecovery_.reset();
    }
    // A scan still running for the previous text carries the old number, so finishUTF8Validation
    // ignores its verdict.
    ++utf8AdmissionGeneration_;
    utf8AdmissionStatus_ = admission;
    // Null unless a check is due, which makes startUTF8Validation return at once for text already
    // judged.
    deferredUTF8Source_ = admission.kind == UTF8AdmissionStatus::Kind::pending ? mapping : nullptr;
    setDocumentPath(fileSystemPath);

    recoveryOutcome_ = {};
    recoveryFailure_.reset();
    recoveredUnsavedEdits_ = false;

    // Comes before the baseline is set, or a copy still under way from an earlier save could later
    // replace it.
    forgetPendingLiveEditBaseline();
    if (attachesRecovery) {
        savedExternalDiskState_ = VeltoExternalDiskState::file(identity);
        liveEditBaseline_ = mapping;
    } else {
        savedExternalDiskState_.reset();
        liveEditBaseline_.reset();
    }
    liveEditBaselineIsSnapshot_ = isSnapshot;

    liveEditTracker_.reset();
    liveEditConflicts_.clear();
    liveEditMergingConflict_.reset();
    liveEditMissingPathPause_ = false;
    liveEditsRequested_ = followingRequested;
    // Following needs the private copy. If the copy failed, this is false and the request is
    // dropped two lines down. An untitled document has no copy and no message either, so its
    // request stays and markStateSaved starts following at the first save.
    followsLiveEdits_ = isSnapshot && liveEditsRequested_;
    liveEditPauseMessage_ = pauseMessage;
    if (pauseMessage) liveEditsRequested_ = false;
    liveEditConflictSheetSuppressed_ = false;
    ++liveEditAttemptGeneration_;
    liveEditAttemptState_.reset();
    liveEditRaceCount_ = 0;
    liveEditDebounceScheduled_ = false;

    externalFileConflict_.reset();
    externalChangeMonitoringFailure_.reset();
    replacementAuthorization_.reset();
    externalConflictNoticePresented_ = false;
    // A fresh edit path starts at state 0, which attachRecovery relies on when it compares with 0.
    savedStateIdentity_ = 0;

    editPath_ = newEditPath;

    if (attachesRecovery) {
        // Needs editPath_ in place, since the journal is replayed into it.
        attachRecovery(fileSystemPath, identity, replaysRecovery);
    } else {
        installRecoveryObservers(nullptr, editPath_);
        // With this set and no journal attached, flushEditRecovery returns false.
        recoveryFailure_ = "Save this untitled document to enable crash recovery.";
    }

    if (canvas_ && editPath_) {
        canvas_->configure(editPath_);
        canvas_->setLiveEditConflicts(liveEditConflicts_, false);
        canvas_->setDocumentURL(fileSystemPath);
        attachCanvasCallbacks(*canvas_);
        // Replayed edits are not in the file, so the document starts out as edited.
        platformUpdateChangeCount(recoveredUnsavedEdits_ ? ChangeType::done : ChangeType::cleared);
        refreshTooltip();
        refreshWindowTitles();
    }
    return {};
}

// Opens the journal for the freshly loaded text and, if asked, replays it. A failure is not passed
// to the caller: it ends up in recoveryFailure_ and the document stays usable.
void VeltoMacDocument::attachRecovery(const std::string& path, const VeltoRecoveryBaseIdentity& identity,
                                      bool replays) {
    // Journals of earlier saves that are still being retired must not be taken for edits left by a
    // crash.
    const std::vector<std::string> ignoring(retiringRecoveryURLs_.begin(), retiringRecoveryURLs_.end());
    auto attached = VeltoMacEditRecovery::attach(path, identity, *editPath_, std::nullopt, replays, ignoring,
                                                 environment_.recovery);
    if (attached) {
        editRecovery_ = std::shared_ptr<VeltoMacEditRecovery>(std::move(*attached));
        recoveryOutcome_ = editRecovery_->openOutcome();
        recoveredUnsavedEdits_ = recoveryOutcome_.recoveredEdits();
        // Replay can end on the file's own text in a state other than 0, for instance after typing
        // a letter and deleting it. That end state then counts as saved.
        if (recoveryOutcome_.finalStateMatchesBase) savedStateIdentity_ = editPath_->stateIdentity();
        // A kept baseline: later typing must not merge into the step that names it.
        editPath_->breakCoalescing();
        // Hooked up after the replay, so replayed edits are not reported as new commits.
        installRecoveryObservers(editRecovery_, editPath_);
        // Follows the choice of savedStateIdentity_ above, from which the seeding starts. A
        // tracker that could not take in the edits is invalidated, not left looking empty.
        if (recoveredUnsavedEdits_ && !seedLiveEditTracker()) liveEditTracker_.invalidate();
        collectRecoveredOlderTexts();
        return;
    }
    // The attempt may have applied edits before it failed; any state but 0 shows that it did.
    recoveredUnsavedEdits_ = editPath_->stateIdentity() != 0;
    if (recoveredUnsavedEdits_ && !seedLiveEditTracker()) liveEditTracker_.invalidate();
    recoveryFailure_ = "Crash recovery is unavailable: " + attached.error().description() + ".";
    installRecoveryObservers(nullptr, editPath_);
}

std::expected<void, DocumentError> VeltoMacDocument::attachUntitled() {
    auto created = VeltoPrivateTemporaryFiles::createNamed(VeltoPrivateTemporaryFiles::untitledPrefix);
    if (!created) {
        return std::unexpected(DocumentError::make("VeltoPrivateTemporaryFileError", 0, created.error().message()));
    }
    ::close(created->descriptor);
    // Stored before the load, so that close removes the file even if loading it fails.
    untitledBackingPath_ = created->path;
    return loadContents(created->path, false, true);
}

std::expected<void, DocumentError> VeltoMacDocument::attachPromisedFile(const std::string& path) {
    const std::string standardized = standardizePath(path);
    // The path must be free: anything but a missing file there refuses the promise before the
    // document is touched.
    if (VeltoExternalDiskState::inspect(standardized).kind() != VeltoExternalDiskState::Kind::missing) {
        return std::unexpected(VeltoPromisedDocumentError::destinationAppeared(standardized).documentError());
    }
    if (auto attached = attachUntitled(); !attached) return attached;
    // Set after attachUntitled, because loadContents clears both promise members.
    promisedFileURL_ = standardized;
    requiresInitialPromisedSave_ = true;
    setFileURL(standardized);
    setFileType(std::string(markdownType));
    // Marked as edited although nothing was typed, since the promised file does not exist yet.
    platformUpdateChangeCount(ChangeType::done);
    return {};
}

// The closure holds the mapping itself, so the scan can go on after the document is gone. Two
// calls while pending start two scans; the first verdict settles the status and the second is
// dropped.
void VeltoMacDocument::startUTF8Validation() {
    if (utf8AdmissionStatus_.kind != UTF8AdmissionStatus::Kind::pending || !deferredUTF8Source_) return;
    const uint64_t generation = utf8AdmissionGeneration_;
    environment_.runInBackground([source = deferredUTF8Source_, self = QPointer<VeltoMacDocument>(this), generation,
                                  mainQueue = environment_.mainQueue] {
        const auto fault = source->inspectText().invalidUTF8Offset;
        mainQueue.async([self, generation, fault] {
            if (self) self->finishUTF8Validation(generation, fault);
        });
    });
}

void VeltoMacDocument::finishUTF8Validation(uint64_t generation, std::optional<int64_t> fault) {
    if (generation != utf8AdmissionGeneration_ || utf8AdmissionStatus_.kind != UTF8AdmissionStatus::Kind::pending) {
        return;
    }
    deferredUTF8Source_.reset();
    if (!fault) {
        utf8AdmissionStatus_ = UTF8AdmissionStatus::valid();
        refreshWindowTitles();
        refreshTooltip();
        refreshEditability();
        return;
    }
    // The document is already open by now, so bad bytes do not close it as they fail a load: the
    // canvas goes to view mode.
    utf8AdmissionStatus_ = UTF8AdmissionStatus::invalid(*fault);
    if (canvas_) canvas_->setMode(VeltoMacCanvasView::Mode::view);
    refreshWindowTitles();
    refreshTooltip();
    explainEditingUnavailable();
}

// Rebuilds the tracker from the undo history since the saved state. It works on a local tracker,
// so a false result leaves liveEditTracker_ as it was.
bool VeltoMacDocument::seedLiveEditTracker() {
    if (!editPath_) return false;
    const auto snapshot = editPath_->history().replaySnapshot(savedStateIdentity_);
    if (!snapshot) return false;
    EditorLiveChangeTracker tracker(true);
    // Only applied records are part of the current text. The count is clamped to the list: with 3
    // records, 5 becomes 3 and -1 becomes 0.
    const auto applied = std::min<std::size_t>(static_cast<std::size_t>(std::max<int64_t>(snapshot->appliedCount, 0)),
                                               snapshot->records.size());
    for (std::size_t index = 0; index < applied; ++index) {
        const EditorUndoReplayRecord& record = snapshot->records[index];
        EditPlan plan{record.forwardEdits, record.selectionAfter, record.coalescingClass,
                      EditorEditPresentationIntent::none};
        if (!tracker.record(EditorCommittedMutation::apply(std::move(plan)), false)) return false;
    }
    liveEditTracker_ = std::move(tracker);
    return true;
}

// With no recovery the edit path is still hooked, so commits are noted without a journal.
void VeltoMacDocument::installRecoveryObservers(const std::shared_ptr<VeltoMacEditRecovery>& recovery,
                                                const std::shared_ptr<EditorEditPath>& editPath) {
    const QPointer<VeltoMacDocument> self(this);
    if (recovery) {
        recovery->setOnFailure([self](const std::string& failure) {
            if (self) self->handleRecoveryFailure(failure);
        });
    }
    if (!editPath) return;
    editPath->setDidCommitMutation(
        [self, weakPath = std::weak_ptr<EditorEditPath>(editPath)](const EditorCommittedMutation& mutation) {
            // The path owns this callback; a strong pointer in it would make the path keep itself
            // alive.
            if (self && weakPath.lock()) self->noteCommittedEdit(mutation);
        });
}

// Needs toolbarController_ to exist. The byte count is read through editPath_ at each call, so it
// follows a reload.
void VeltoMacDocument::attachCanvasCallbacks(VeltoMacCanvasView& canvas) {
    const QPointer<VeltoMacDocument> self(this);
    canvas.bytesDidChange = [self] {
        if (self) self->handleBytesDidChange();
    };
    toolbarController_->documentByteCount = [self]() -> uint64_t {
        return self && self->editPath_ ? self->editPath_->source()->byteCount() : 0;
    };
    toolbarController_->documentProfile = [canvas = QPointer<VeltoMacCanvasView>(&canvas)] {
        return canvas ? canvas->detectedTokenProfile() : TokenEstimate::detect({});
    };
    toolbarController_->refreshTokenCount();
}

void VeltoMacDocument::stopExternalFileMonitor() {
    // The flag and the generation change before the cancel, so a callback already queued is
    // ignored when it runs.
    externalFileMonitoringReady_ = false;
    ++externalMonitorGeneration_;
    if (externalFileMonitor_) externalFileMonitor_->cancel();
    externalFileMonitor_.reset();
}

void VeltoMacDocument::close() {
    // A save under way ends before the document lets go of its text.
    finishSaving();
    ++utf8AdmissionGeneration_;
    deferredUTF8Source_.reset();
    forgetPendingLiveEditBaseline();
    stopExternalFileMonitor();
    ++liveEditAttemptGeneration_;
    liveEditAttemptState_.reset();
    liveEditRaceCount_ = 0;
    liveEditDebounceScheduled_ = false;
    setSaveBoundary(std::nullopt);
    // Unhooked first, so nothing committed on a path held elsewhere reaches a closed document.
    if (editPath_) editPath_->setDidCommitMutation(nullptr);
    if (editRecovery_) {
        editRecovery_->discard();
        editRecovery_.reset();
    }
    if (untitledBackingPath_) {
        ::unlink(untitledBackingPath_->c_str());
        untitledBackingPath_.reset();
    }
    Document::close();
}

// Answers at once without an error and changes nothing, so the open text outlives its file.
void VeltoMacDocument::accommodatePresentedItemDeletion(std::function<void(std::optional<DocumentError>)> completion) {
    completion(std::nullopt);
}

} // namespace velto
