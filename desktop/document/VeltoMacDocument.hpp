#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <QPointer>

#include "desktop/canvas/VeltoMacCanvasView.hpp"
#include "desktop/canvas/chrome/VeltoMacChromeVisibility.hpp"
#include "desktop/canvas/VeltoMacEditingGate.hpp"
#include "desktop/canvas/zen/VeltoMacZenTransition.hpp"
#include "desktop/document/VeltoMacDocumentErrors.hpp"
#include "desktop/document/VeltoMacLiveEditScanOutcome.hpp"
#include "desktop/document/VeltoMacPreparedLiveEditPath.hpp"
#include "desktop/document/VeltoMacSaveWrite.hpp"
#include "desktop/window/VeltoMacDocumentToolbar.hpp"
#include "desktop/documents/VeltoExternalDiskState.hpp"
#include "desktop/documents/VeltoGuardedSaveError.hpp"
#include "desktop/documents/VeltoMacExternalFileMonitor.hpp"
#include "desktop/documents/VeltoMacLiveEditSnapshotError.hpp"
#include "desktop/framework/Document.hpp"
#include "desktop/recovery/VeltoMacEditRecovery.hpp"
#include "desktop/recovery/VeltoRecoveryBaseCopy.hpp"
#include "desktop/recovery/VeltoRecoveryOpenOutcome.hpp"
#include "desktop/window/VeltoMacOutputServices.hpp"
#include "editor/editing/EditorEditPath.hpp"
#include "editor/editing/UndoRecord.hpp"
#include "editor/liveedit/EditorLiveChangeTracker.hpp"
#include "editor/liveedit/EditorLiveConflict.hpp"
#include "editor/liveedit/EditorLiveConflictReplay.hpp"
#include "editor/liveedit/EditorLiveExternalChange.hpp"
#include "editor/liveedit/EditorLiveLocalPayload.hpp"
#include "markdown/base/Clock.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"
#include "platform/defaults/UserDefaults.hpp"
#include "platform/dispatch/MainQueue.hpp"
#include "platform/dispatch/SerialQueue.hpp"

namespace velto {

class VeltoUpdateCoordinator;

// What a document needs from its surroundings; tests replace parts.
struct VeltoMacDocumentEnvironment {
    UserDefaults* defaults = nullptr; // the standard store when null
    MainQueue mainQueue = MainQueue::standard();
    // System uptime in nanoseconds (CLOCK_MONOTONIC).
    MonotonicClock clock = rawMonotonicClock();
    // Runs work on the global utility queue.
    std::function<void(std::function<void()>)> runInBackground;
    // Runs a save's write off the main thread, one after another; the
    // document's own serial queue when empty.
    std::function<void(std::function<void()>)> runSaveWrite;
    // Whether the process may write the file (access W_OK).
    std::function<bool(const std::string& path)> isWritable;
    // Starts watching a file; none when it cannot be watched.
    std::function<std::unique_ptr<VeltoMacExternalFileMonitor>(const std::string& path,
                                                               VeltoMacExternalFileMonitor::OnChange onChange,
                                                               const MainQueue& mainQueue)>
        startMonitor;
    // The journals' folder sources and system calls.
    VeltoRecoveryEnvironment recovery;
    // The system calls of the private copy of an opened file; the standard
    // ones when null.
    std::shared_ptr<DocumentFileSystemCalls> fileSystemCalls;
    // Revalidates the shared main menu (check marks follow zen mode at once).
    std::function<void()> updateMainMenu;
    // The toolbar's notification centre and update coordinator; the
    // process's own when null.
    NotificationCenter* center = nullptr;
    VeltoUpdateCoordinator* updates = nullptr;
    // Where the toolbar's items send their actions: the application's
    // dispatcher, so they reach what its menu reaches; the toolbar's own
    // when null.
    ActionDispatcher* dispatcher = nullptr;

    static VeltoMacDocumentEnvironment standard();
};

// A save waiting for a live edit to be merged: the arguments of that save.
struct VeltoMacPendingLiveSave {
    std::string url;
    std::string typeName;
    Document::SaveOperation operation = Document::SaveOperation::save;
    Document::Completion completion;
};

// What an HTML export reads: the saved file's path and the identity it was
// saved with.
struct HTMLExportSource {
    std::string path;
    VeltoRecoveryBaseIdentity identity;
    friend bool operator==(const HTMLExportSource&, const HTMLExportSource&) = default;
};

// A guarded write as the main queue adopts it: what the writer put in place,
// the text and edit state it wrote, and the edits committed since (each with
// the edit state after it).
struct VeltoMacSaveAdoption {
    VeltoMacSaveWritten written;
    VeltoMacSavedTextSnapshot text;
    uint64_t stateIdentity = 0;
    std::vector<std::pair<EditorCommittedMutation, uint64_t>> laterEdits;
};

// The disk state a running protected save expects, and whether the user
// authorised replacing it.
struct VeltoMacSaveBoundary {
    VeltoExternalDiskState state = VeltoExternalDiskState::missing();
    bool replaces = false;
};

// The buttons of the alert about a disk change the document did not follow.
namespace ExternalChangeChoice {
inline constexpr std::string_view keepEditing = "Keep Editing";
inline constexpr std::string_view reload = "Reload from Disk";
inline constexpr std::string_view saveAs = "Save As\u2026";
inline constexpr std::string_view replace = "Replace Disk Version\u2026";
} // namespace ExternalChangeChoice

// The document behind every open Markdown window: the mapped file, its
// editing state, the crash-recovery journal, the disk state it last saw and
// the state shown to the user. Main thread, except where noted.
class VeltoMacDocument : public Document, public VeltoMacEditingGate {
public:
    // Whether the content is admitted as UTF-8.
    struct UTF8AdmissionStatus {
        enum class Kind : uint8_t { invalid, valid, pending };
        Kind kind = Kind::valid;
        int64_t offset = 0; // first invalid byte, for `invalid`

        static UTF8AdmissionStatus invalid(int64_t offset) { return {Kind::invalid, offset}; }
        static UTF8AdmissionStatus valid() { return {Kind::valid, 0}; }
        static UTF8AdmissionStatus pending() { return {Kind::pending, 0}; }
        friend bool operator==(const UTF8AdmissionStatus& left, const UTF8AdmissionStatus& right) {
            return left.kind == right.kind && (left.kind != Kind::invalid || left.offset == right.offset);
        }
    };

    static constexpr int64_t synchronousUTF8AdmissionBytes = 16'777'216;
    static constexpr int64_t utf8PrefixBytes = 131'072;
    static constexpr double liveEditQuietPeriod = 0.35;
    static constexpr double liveEditMinimumRetryDelay = 0.08;
    static constexpr int64_t maximumLiveSaveRetries = 3;

    explicit VeltoMacDocument(VeltoMacDocumentEnvironment environment = VeltoMacDocumentEnvironment::standard());
    ~VeltoMacDocument() override;

    // ---- State and editability (VeltoMacDocument.cpp) ------------------
    const std::shared_ptr<EditorEditPath>& editPath() const { return editPath_; }
    VeltoMacCanvasView* canvas() const { return canvas_; }
    void setCanvas(VeltoMacCanvasView* canvas) { canvas_ = canvas; }
    const std::optional<std::string>& promisedFileURL() const { return promisedFileURL_; }
    const VeltoRecoveryOpenOutcome& recoveryOutcome() const { return recoveryOutcome_; }
    const std::optional<std::string>& recoveryFailure() const { return recoveryFailure_; }
    bool recoveredUnsavedEdits() const { return recoveredUnsavedEdits_; }
    bool followsLiveEdits() const { return followsLiveEdits_; }
    bool liveEditsRequested() const { return liveEditsRequested_; }
    const std::optional<std::string>& liveEditPauseMessage() const { return liveEditPauseMessage_; }
    const std::vector<EditorLiveConflict>& liveEditConflicts() const { return liveEditConflicts_; }
    const std::optional<VeltoExternalDiskState>& externalFileConflict() const { return externalFileConflict_; }
    const std::optional<std::string>& externalChangeMonitoringFailure() const {
        return externalChangeMonitoringFailure_;
    }
    bool isZenMode() const { return isZenMode_; }
    UTF8AdmissionStatus utf8AdmissionStatus() const { return utf8AdmissionStatus_; }
    const std::shared_ptr<VeltoMacEditRecovery>& editRecovery() const { return editRecovery_; }
    const std::optional<VeltoExternalDiskState>& savedExternalDiskState() const { return savedExternalDiskState_; }
    uint64_t savedStateIdentity() const { return savedStateIdentity_; }
    const std::optional<std::string>& untitledBackingPath() const { return untitledBackingPath_; }
    const std::optional<std::string>& frontMatterTitle() const { return frontMatterTitle_; }
    void setFrontMatterTitle(std::optional<std::string> title);
    VeltoMacDocumentToolbar& toolbarController() { return *toolbarController_; }
    bool hasExternalFileConflict() const { return externalFileConflict_.has_value(); }
    bool protectedSaveInProgress() const { return protectedSaveInProgress_; }
    bool externalFileMonitoringReady() const { return externalFileMonitoringReady_; }
    const std::optional<VeltoMacPendingLiveSave>& pendingLiveSave() const { return pendingLiveSave_; }
    int64_t liveSaveRetryCount() const { return liveSaveRetryCount_; }
    uint64_t liveEditAttemptGeneration() const { return liveEditAttemptGeneration_; }
    const std::optional<VeltoExternalDiskState>& liveEditAttemptState() const { return liveEditAttemptState_; }
    const std::shared_ptr<VeltoMappedDocument>& liveEditBaseline() const { return liveEditBaseline_; }
    bool liveEditBaselineIsSnapshot() const { return liveEditBaselineIsSnapshot_; }
    const EditorLiveChangeTracker& liveEditTracker() const { return liveEditTracker_; }
    std::optional<std::string> documentPath() const;
    std::optional<VeltoMacSaveBoundary> saveBoundary() const;

    std::optional<std::string> statusMessage() const;
    // The first window's title: display name (after a front-matter title)
    // and one decoration.
    std::string windowTitle() const;
    void refreshWindowTitles();
    void updateChangeCount(ChangeType change) override;
    void handleBytesDidChange();
    void requestEditing(bool explains, const std::function<void(bool)>& completion);
    void requestEditing(VeltoMacCanvasView::Mode mode, bool explains,
                        const std::function<void(bool)>& completion) override;
    void refreshEditability();
    void explainEditingUnavailable();

    // ---- Opening and closing (VeltoMacDocumentOpening.cpp) ---------------
    std::expected<void, DocumentError> read(const std::string& path, const std::string& type) override;
    // All or nothing: a failure leaves the previous content and state.
    std::expected<void, DocumentError> loadContents(const std::string& fileSystemPath, bool attachesRecovery,
                                                    bool replaysRecovery);
    std::expected<void, DocumentError> attachUntitled();
    std::expected<void, DocumentError> attachPromisedFile(const std::string& path);
    void startUTF8Validation();
    bool seedLiveEditTracker();
    void installRecoveryObservers(const std::shared_ptr<VeltoMacEditRecovery>& recovery,
                                  const std::shared_ptr<EditorEditPath>& editPath);
    void attachCanvasCallbacks(VeltoMacCanvasView& canvas);
    void stopExternalFileMonitor();
    void close() override;
    void accommodatePresentedItemDeletion(std::function<void(std::optional<DocumentError>)> completion) override;

    // ---- Edits kept for an older version (VeltoMacDocumentRecoveredText.cpp)
    // At the first edit under a journal: a copy of the disk version it names.
    void keepRecoveryBase();
    // After attaching: the texts of journals of older versions of the file,
    // offered once the window shows.
    void collectRecoveredOlderTexts();
    void offerRecoveredOlderText();
    void saveRecoveredOlderText();
    const std::vector<VeltoRecoveryBaseCopy::RecoveredText>& recoveredOlderTexts() const {
        return recoveredOlderTexts_;
    }

    // ---- Saving (VeltoMacDocumentSaving.cpp) ------------------------------
    void save(const std::string& path, const std::string& type, SaveOperation operation,
              Completion completion) override;
    std::expected<void, DocumentError> writeSafely(const std::string& path, const std::string& type,
                                                   SaveOperation operation) override;
    // Writes the current text into the file at `path`, created or truncated;
    // any failure to open it is fileWriteNoPermission.
    std::expected<void, DocumentError> write(const std::string& path, const std::string& type) override;
    void performAuthorizedSave();
    void startLiveEditScan(const VeltoExternalDiskState& state);
    void resumePendingLiveSave();
    void completePendingLiveSave(std::optional<DocumentError> error);
    bool isDocumentLocation(const std::string& path) const;
    static bool isExternalFileChange(const std::optional<DocumentError>& error);
    void presentedItemDidChange() override;
    // File > Reload from Disk: asks first when there are unsaved edits.
    bool canRevertDocumentToSaved() const override;
    void revertDocumentToSaved() override;
    // The file exists and its mode denies this process writing it.
    bool isReadOnlyFile() const;
    // Runs between the guarded writer's final check and its exchange.
    void setBeforeExchangeForTesting(std::function<void()> hook) { beforeExchangeForTesting_ = std::move(hook); }
    // The system calls of guarded writes; the standard ones when null.
    void setSaveFileSystemCallsForTesting(std::shared_ptr<DocumentFileSystemCalls> calls) {
        saveCallsForTesting_ = std::move(calls);
    }
    // Whether a guarded write is under way or saves wait behind one.
    bool isSaving() const { return saveInFlight_.has_value() || !queuedSaves_.empty(); }
    // Waits for the write in flight and runs the saves queued behind it, each
    // adopted before this returns.
    void finishSaving() override;

    // ---- Re-identifying after a save (VeltoMacDocumentReidentifying.cpp) --
    // After a guarded write, `adoption` tells what was written; edits made
    // since stay edits, in the fresh journal and the live-edit tracker.
    void markStateSaved(const std::optional<std::string>& fileSystemPath, const VeltoMacSaveAdoption* adoption = nullptr);
    void markStateSaved();
    void adoptDiskIdentity(const std::string& fileSystemPath, bool announces, bool adoptsStatusChange);
    // Whether the live-edit baseline of the last save is still being copied.
    bool liveEditBaselinePending() const { return pendingLiveEditBaseline_.has_value(); }
    bool flushEditRecovery();
    void requestEditRecoveryFlush();

    // ---- Live edits and external changes (VeltoMacDocumentLiveEdits.cpp) --
    // Follows a committed local edit: its time, the conflicts, the tracker
    // and the journal.
    void noteCommittedEdit(const EditorCommittedMutation& mutation);
    void handleRecoveryFailure(const std::string& failure);
    // A disk state noticed by the monitor, an inspection or a save: scheduled
    // for a merge while following, otherwise recorded (and announced).
    void handleExternalDiskState(const VeltoExternalDiskState& state, bool announces);
    void recordExternalChange(const VeltoExternalDiskState& state, bool announces);
    // Turning Live Edits on met a disk that differs: recorded and asked about.
    void reportChangeInsteadOfFollowing(const VeltoExternalDiskState& state);
    void pauseLiveEdits(const std::string& reason);
    // The File menu's "Follow Live Edits": off returns to reporting every
    // outside change; on follows again from a private copy of the file.
    void toggleFollowLiveEdits();
    bool inspectExternalFileChangeNow(bool announces);
    void presentedItemDidMove(const std::string& newPath) override;
    void handlePresentedItemMove(const std::string& newPath);
    void setLiveEditConflictsForTesting(std::vector<EditorLiveConflict> conflicts);
    std::optional<std::size_t> liveEditMergingConflict() const { return liveEditMergingConflict_; }
    // The conflicts through a committed local edit; none when one cannot follow.
    std::optional<std::vector<EditorLiveConflict>> movedLiveEditConflicts(const EditorCommittedMutation& mutation) const;

    // ---- External change without Live Edits (VeltoMacDocumentExternalChange.cpp)
    void presentExternalChangeAlert(bool force);
    // The external-change alert's answer, by button title.
    void handleExternalChangeAlertResponse(std::string_view choice);
    // The answer to "Replace the newer disk version?": 0 replaces.
    void handleReplaceDiskVersionResponse(int answer);
    // Loads the disk version again, dropping the text in memory, and watches
    // the file anew; the error of loading leaves the document as it was.
    std::expected<void, DocumentError> reloadExternalFileFromDisk();
    bool authorizeCurrentExternalStateForReplacement();
    void setReplacementAuthorizationForTesting(std::optional<VeltoExternalDiskState> state) {
        replacementAuthorization_ = std::move(state);
    }

    // ---- The merge of an outside change (VeltoMacDocumentLiveEditMerge.cpp)
    // A check 0.08 seconds from now, or after `delay` (at most 0.5 seconds).
    void scheduleLiveEditCheck();
    void scheduleLiveEditCheck(double delay);
    void runLiveEditCheck(uint64_t generation);
    // Copies and diffs the changed file; any thread, touches no document.
    static VeltoMacLiveEditScanOutcome scanLiveEditChange(const std::string& fileSystemPath,
                                                          const VeltoRecoveryBaseIdentity& expecting,
                                                          const VeltoMappedDocument& baseline,
                                                          DocumentFileSystemCalls& calls);
    void handleLiveEditScanOutcome(VeltoMacLiveEditScanOutcome outcome, const VeltoExternalDiskState& state,
                                   uint64_t generation);
    // Replays the local edits onto the scanned text and hands the result to
    // the journal's staging; the error ends the attempt.
    std::expected<void, VeltoMacLiveEditFailure> prepareLiveEditReplay(VeltoMacLiveEditScanOutcome::Ready ready,
                                                                      const std::string& fileSystemPath);
    // Where the local work ends in the baseline, widened by what it moved and
    // 64 bytes; none on overflow.
    std::optional<uint64_t> liveEditSafePrefixEnd(std::span<const EditorUndoReplayRecord> records,
                                                  int64_t appliedCount, EditorSelection selection) const;
    std::expected<VeltoMacPreparedLiveEditPath, VeltoMacLiveEditFailure>
    replayKeepingLiveEditConflicts(const std::shared_ptr<VeltoMappedDocument>& onto,
                                   const std::vector<EditorLiveLocalPayload>& payloads,
                                   std::span<const EditorLiveExternalChange> externalChanges,
                                   EditorSelection selection, const std::vector<EditorLiveConflict>& previousConflicts);
    // Utility queue: attaches and fills the replacement journal.
    static void prepareReplacementRecovery(VeltoMacStagedLiveEdit& staged, const VeltoRecoveryEnvironment& recovery);
    // The gate before adoption: the user's side and the file as prepared.
    void publishPreparedLiveEdit(VeltoMacStagedLiveEdit staged);
    // Switches to a merged edit path at once: baseline, disk state, tracker,
    // journal (the staged one, or one attached here), conflicts and canvas.
    void adoptPreparedLiveEditPath(VeltoMacPreparedLiveEditPath prepared, std::shared_ptr<VeltoMappedDocument> baseline,
                                   const VeltoRecoveryBaseIdentity& identity, std::optional<ByteRange> feedback,
                                   const std::optional<EditorLiveIntegrationPlan>& integration,
                                   uint64_t replacementByteCount, const std::string& fileSystemPath,
                                   std::shared_ptr<VeltoMacEditRecovery> staged);
    void retireEditRecovery(std::shared_ptr<VeltoMacEditRecovery> journal);
    void forgetRetiredJournal(const std::string& journalPath);
    const std::set<std::string>& retiringRecoveryURLs() const { return retiringRecoveryURLs_; }

    // ---- Resolving live-edit conflicts (VeltoMacDocumentLiveEditConflicts.cpp)
    // The user's choice for the conflict at an index of `liveEditConflicts`,
    // from the canvas's conflict popover; an index out of range does nothing.
    void resolveLiveEditConflict(int64_t index, VeltoMacLiveEditConflictAction action);
    // Hands the list to the canvas and refreshes the status, titles and menu.
    void liveEditConflictsDidChange();
    // The local changes with the bytes the document holds for them; none when
    // the tracker lost track, past the patch budget or on a short read.
    std::optional<std::vector<EditorLiveLocalPayload>> currentLiveEditPayloads() const;

    // ---- Chrome, zen mode and menu validation (window/VeltoMacDocumentChrome.cpp)
    const VeltoMacChromeVisibility& chromeVisibility() const { return chromeVisibility_; }
    // Stores the visibility a new window starts with; `applyChromeVisibility` applies one.
    void setChromeVisibility(const VeltoMacChromeVisibility& visibility) { chromeVisibility_ = visibility; }
    VeltoMacZenTransition& zenTransition() { return *zenTransition_; }
    UserDefaults& userDefaults() const { return defaults(); }
    // The update coordinator given in the environment; none means the shared one.
    VeltoUpdateCoordinator* updateCoordinator() const { return environment_.updates; }
    // Applies a chrome visibility to the toolbar, canvas and content view,
    // keeping the window's frame and the first visible line in place.
    void applyChromeVisibility(const VeltoMacChromeVisibility& visibility);
    // Settles a running transition and applies the visibility resolved anew.
    void refreshChromeVisibility();
    void toggleZenMode();
    void loadRemoteImages();
    bool respondsToAction(std::string_view action) const override;
    void performAction(std::string_view action, QAction& item) override;
    bool validateUserInterfaceItem(QAction& item) override;

    // ---- Output commands (window/VeltoMacDocumentOutput.cpp) ----------------
    static constexpr std::string_view pdfFilter = "PDF (*.pdf)";
    static constexpr std::string_view htmlFilter = "HTML (*.html *.htm)";
    // A print job for the current text, the settings overriding the print info.
    std::expected<VeltoMacPrintOperation, VeltoMacPrintFailure> printOperation(const QVariantMap& settings);
    void printDocument();
    void runPageLayout();
    void shareDocument();
    void exportPDF();
    void exportHTML();
    void showOutline();
    static VeltoMacSavePanel makeHTMLSavePanel(const std::string& suggestedName, UserDefaults& defaults);
    std::optional<HTMLExportSource> exportSourceIdentity();
    VeltoMacOutputServices& outputServices() { return outputServices_; }
    void setOutputServices(VeltoMacOutputServices services) { outputServices_ = std::move(services); }
    // Replaces open(2) in `write`, for tests.
    void setWriteOpenForTesting(std::function<int(const char* path, int flags, mode_t mode)> open) {
        writeOpenForTesting_ = std::move(open);
    }

protected:
    const MainQueue& presenterQueue() const override { return environment_.mainQueue; }

private:
    friend class VeltoMacDocumentTestAccess;

    VeltoMacDocumentEnvironment environment_;

    // Content: the edit path and the canvas showing it.
    std::shared_ptr<EditorEditPath> editPath_;
    QPointer<VeltoMacCanvasView> canvas_;
    // Untitled and promised documents: the private backing file, the promised target.
    std::optional<std::string> untitledBackingPath_;
    std::optional<std::string> promisedFileURL_;
    bool requiresInitialPromisedSave_ = false;
    // The path the content was loaded from, read off the main thread.
    mutable std::mutex documentPathLock_;
    std::optional<std::string> documentPathStorage_;
    // Crash recovery.
    std::shared_ptr<VeltoMacEditRecovery> editRecovery_;
    std::set<std::string> retiringRecoveryURLs_;
    VeltoRecoveryOpenOutcome recoveryOutcome_;
    std::optional<std::string> recoveryFailure_;
    bool recoveredUnsavedEdits_ = false;
    std::weak_ptr<VeltoMacEditRecovery> recoveryBaseKeptFor_;
    std::vector<VeltoRecoveryBaseCopy::RecoveredText> recoveredOlderTexts_;
    // The disk state last read or written.
    std::optional<VeltoExternalDiskState> savedExternalDiskState_;
    // Live edits: baseline, local changes, following and pausing, attempts.
    std::shared_ptr<VeltoMappedDocument> liveEditBaseline_;
    bool liveEditBaselineIsSnapshot_ = false;
    // The baseline of a save, copied on a work queue: the copy a journal's
    // base may wait for, and the generation a late copy must still carry.
    std::optional<VeltoMacEditRecovery::PendingBase> pendingLiveEditBaseline_;
    uint64_t liveEditBaselineGeneration_ = 0;
    EditorLiveChangeTracker liveEditTracker_;
    bool liveEditsRequested_ = true;
    bool followsLiveEdits_ = false;
    std::optional<std::string> liveEditPauseMessage_;
    std::vector<EditorLiveConflict> liveEditConflicts_;
    // The conflict the user chose Edit Merge on: typing at its end grows it.
    std::optional<std::size_t> liveEditMergingConflict_;
    bool liveEditMissingPathPause_ = false;
    bool liveEditConflictSheetSuppressed_ = false;
    uint64_t liveEditAttemptGeneration_ = 0;
    std::optional<VeltoExternalDiskState> liveEditAttemptState_;
    int64_t liveEditRaceCount_ = 0;
    bool liveEditDebounceScheduled_ = false;
    double lastLocalEditUptime_ = std::numeric_limits<double>::lowest();
    // External changes and the file monitor.
    std::optional<VeltoExternalDiskState> externalFileConflict_;
    std::optional<std::string> externalChangeMonitoringFailure_;
    std::unique_ptr<VeltoMacExternalFileMonitor> externalFileMonitor_;
    uint64_t externalMonitorGeneration_ = 0;
    bool externalFileMonitoringReady_ = false;
    bool externalConflictNoticePresented_ = false;
    std::optional<VeltoExternalDiskState> replacementAuthorization_;
    bool readOnlyNoticePresented_ = false;
    // Saving: the protected save, a save waiting for a live edit, the boundary.
    bool protectedSaveInProgress_ = false;
    std::optional<VeltoMacPendingLiveSave> pendingLiveSave_;
    int64_t liveSaveRetryCount_ = 0;
    // The guarded write on the save queue until the main queue adopts it, and
    // the saves asked for meanwhile, run in order after it.
    struct SaveInFlight {
        std::shared_ptr<VeltoMacSaveWrite> write;
        VeltoMacPendingLiveSave save;
        std::weak_ptr<EditorEditPath> editPath;
        uint64_t stateIdentity = 0;
        std::vector<std::pair<EditorCommittedMutation, uint64_t>> laterEdits;
    };
    std::optional<SaveInFlight> saveInFlight_;
    std::deque<VeltoMacPendingLiveSave> queuedSaves_;
    std::unique_ptr<SerialQueue> saveQueue_;
    mutable std::mutex saveBoundaryLock_;
    std::optional<VeltoMacSaveBoundary> saveBoundary_;
    uint64_t savedStateIdentity_ = 0;
    // Window presentation: front-matter title, toolbar, zen and chrome.
    std::optional<std::string> frontMatterTitle_;
    std::unique_ptr<VeltoMacDocumentToolbar> toolbarController_;
    std::unique_ptr<VeltoMacZenTransition> zenTransition_;
    bool isZenMode_ = false;
    VeltoMacChromeVisibility chromeVisibility_;
    // UTF-8 admission and its background check.
    UTF8AdmissionStatus utf8AdmissionStatus_;
    std::shared_ptr<VeltoMappedDocument> deferredUTF8Source_;
    uint64_t utf8AdmissionGeneration_ = 0;

    // Output commands: the services they reach and the print info.
    VeltoMacOutputServices outputServices_;
    std::function<int(const char*, int, mode_t)> writeOpenForTesting_;

    std::function<void()> beforeExchangeForTesting_;
    std::shared_ptr<DocumentFileSystemCalls> saveCallsForTesting_;

    UserDefaults& defaults() const;
    double uptime() const;
    void setDocumentPath(std::optional<std::string> path);
    void adoptModificationDate(const VeltoRecoveryBaseIdentity& identity);
    // Save and Save As onto a file the user may not write: offers Save As.
    bool refusesReadOnlyTarget(const std::string& path, SaveOperation operation, Completion& completion);
    void setSaveBoundary(std::optional<VeltoMacSaveBoundary> boundary);
    void refreshTooltip();
    // No recovered edits, recovery failure or outcome, external change or
    // authorised replacement: the state of a freshly adopted disk version.
    void clearRecoveryAndExternalChangeState();
    void presentAlertSheet(const std::string& message, const std::string& informativeText);
    void runHTMLExport(const HTMLExportSource& source, const std::string& destination, const EditorHTMLExportStyle& style,
                       std::optional<VeltoHTMLPublishCommand> command);
    void finishUTF8Validation(uint64_t generation, std::optional<int64_t> fault);
    // After a save: copies the text just written on a work queue as the next
    // baseline; `mapping` (the saved file's) stands in if the copy fails.
    void captureSavedLiveEditBaseline(const VeltoRecoveryBaseIdentity& identity,
                                      std::shared_ptr<VeltoMappedDocument> mapping, VeltoMacSavedTextSnapshot text);
    void adoptSavedLiveEditBaseline(
        std::expected<std::shared_ptr<VeltoMappedDocument>, VeltoLiveEditSnapshotFailure> captured,
        std::shared_ptr<VeltoMappedDocument> mapping, uint64_t generation);
    // A copy still under way no longer becomes the baseline.
    void forgetPendingLiveEditBaseline();
    void attachRecovery(const std::string& path, const VeltoRecoveryBaseIdentity& identity, bool replays);
    std::optional<DocumentError> prepareProtectedSave(const std::string& path);
    void endProtectedSave(const std::optional<DocumentError>& error, bool recordsExternalChange);
    void completeSave(const std::optional<DocumentError>& error, const std::string& path, const std::string& type,
                      SaveOperation operation, bool promisedSave, bool guardedSave, Completion completion,
                      const VeltoMacSaveAdoption* adoption = nullptr);
    // Freezes the text and hands its guarded write to the save queue.
    void startSaveWrite(VeltoMacPendingLiveSave save);
    // The main queue's turn after a write: the save's completion, then the
    // next queued save. A write already adopted is ignored.
    void adoptSaveWrite(const std::shared_ptr<VeltoMacSaveWrite>& write);
    void runQueuedSaves();
    bool waitForLiveEdit(const std::string& path, const std::string& type, SaveOperation operation,
                         Completion& completion, const VeltoExternalDiskState& state);
};

} // namespace velto
