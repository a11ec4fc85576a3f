/*
 * Fills in a document's surroundings and turns its state into what the user sees and may do:
 * window title, status text, edited mark, editing and reverting. The status text and the title
 * each test the state fields in a fixed order and return at the first match, so moving a check
 * changes which condition is reported. Edits arrive through handleBytesDidChange(), which updates
 * the change count before the title is rebuilt from it. The document path and the save boundary
 * are read and written under locks, because other threads may ask for them.
 */
#include "desktop/document/VeltoMacDocument.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <QMainWindow>

#include "desktop/document/VeltoMacDocumentPreferences.hpp"
#include "platform/dispatch/GlobalQueues.hpp"

namespace velto {

namespace {
constexpr std::string_view separator = " \u2014 ";
}

VeltoMacDocumentEnvironment VeltoMacDocumentEnvironment::standard() {
    VeltoMacDocumentEnvironment environment;
    environment.runInBackground = [](std::function<void()> work) { GlobalQueues::utility().start(std::move(work)); };
    // The effective ids decide, as they do for the open(2) of a save.
    environment.isWritable = [](const std::string& path) {
        return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
    };
    environment.startMonitor = [](const std::string& path, VeltoMacExternalFileMonitor::OnChange onChange,
                                  const MainQueue& mainQueue) {
        return VeltoMacExternalFileMonitor::start(path, std::move(onChange), mainQueue);
    };
    return environment;
}

// The toolbar is built from environment_, not from the moved-from parameter; this works because
// environment_ is declared before toolbarController_ and so is initialized first.
VeltoMacDocument::VeltoMacDocument(VeltoMacDocumentEnvironment environment)
    : environment_(std::move(environment)), toolbarController_(std::make_unique<VeltoMacDocumentToolbar>(VeltoMacDocumentToolbar::Environment{
          environment_.defaults, environment_.center, environment_.updates, environment_.dispatcher,
          environment_.mainQueue})),
      zenTransition_(std::make_unique<VeltoMacZenTransition>()), outputServices_(VeltoMacOutputServices::standard()) {
    // An environment may arrive with just some parts replaced. Filling the empty ones here lets
    // later code call them unchecked, where calling an empty std::function would throw.
    if (!environment_.runInBackground) environment_.runInBackground = VeltoMacDocumentEnvironment::standard().runInBackground;
    if (!environment_.isWritable) environment_.isWritable = VeltoMacDocumentEnvironment::standard().isWritable;
    if (!environment_.startMonitor) environment_.startMonitor = VeltoMacDocumentEnvironment::standard().startMonitor;
    if (!environment_.fileSystemCalls) environment_.fileSystemCalls = DocumentFileSystemCalls::standard();
    // The scheduler comes from this environment's own main queue, so a replaced queue also drives
    // the recovery timing.
    if (!environment_.recovery.scheduler) environment_.recovery.scheduler = environment_.mainQueue.scheduler();
    liveEditsRequested_ = VeltoMacDocumentPreferences::followsLiveEditsByDefault(defaults());
    chromeVisibility_ = VeltoMacChromeVisibility::resolved(false, defaults());
}

VeltoMacDocument::~VeltoMacDocument() {
    // The edit path is shared and can outlive the document, so its callback is removed before the
    // document goes.
    if (editPath_) editPath_->setDidCommitMutation(nullptr);
}

UserDefaults& VeltoMacDocument::defaults() const {
    return environment_.defaults ? *environment_.defaults : UserDefaults::standard();
}

// Nanoseconds to seconds, the unit of the live-edit delays: 1,500,000,000 becomes 1.5.
double VeltoMacDocument::uptime() const { return static_cast<double>(environment_.clock()) / 1e9; }

// Returns a copy made under the lock, so a caller on another thread never holds a reference to a
// string being replaced.
std::optional<std::string> VeltoMacDocument::documentPath() const {
    std::lock_guard lock(documentPathLock_);
    return documentPathStorage_;
}

void VeltoMacDocument::setDocumentPath(std::optional<std::string> path) {
    std::lock_guard lock(documentPathLock_);
    documentPathStorage_ = std::move(path);
}

// The copy is taken under the lock, so the expected state and its replace flag belong to the same
// boundary.
std::optional<VeltoMacSaveBoundary> VeltoMacDocument::saveBoundary() const {
    std::lock_guard lock(saveBoundaryLock_);
    return saveBoundary_;
}

void VeltoMacDocument::setSaveBoundary(std::optional<VeltoMacSaveBoundary> boundary) {
    std::lock_guard lock(saveBoundaryLock_);
    saveBoundary_ = std::move(boundary);
}

void VeltoMacDocument::adoptModificationDate(const VeltoRecoveryBaseIdentity& identity) {
    // Whole milliseconds, the rest cut off: 12 s and 345,678,901 ns give 12,345.
    setFileModificationDate(QDateTime::fromMSecsSinceEpoch(identity.modificationSeconds * 1000 +
                                                           identity.modificationNanoseconds / 1'000'000));
}

bool VeltoMacDocument::isReadOnlyFile() const {
    if (!fileURL() || untitledBackingPath_) return false;
    // Existence is tested first because a missing file also fails the write test and would
    // otherwise count as read-only.
    return ::access(fileURL()->c_str(), F_OK) == 0 && !environment_.isWritable(*fileURL());
}

void VeltoMacDocument::setFrontMatterTitle(std::optional<std::string> title) {
    frontMatterTitle_ = std::move(title);
    refreshWindowTitles();
}

std::optional<std::string> VeltoMacDocument::statusMessage() const {
    using Kind = UTF8AdmissionStatus::Kind;
    // The encoding states come first, since they rule out editing whatever else is true.
    if (utf8AdmissionStatus_.kind == Kind::invalid) {
        return "Invalid UTF-8 at byte " + std::to_string(utf8AdmissionStatus_.offset) +
               ". This window is read-only and Velto will not save a replacement-character view over the original "
               "bytes.";
    }
    if (utf8AdmissionStatus_.kind == Kind::pending) {
        return "Velto is validating UTF-8 away from the main thread. Reading is available now; editing unlocks only "
               "after validation succeeds.";
    }
    if (const std::size_t count = liveEditConflicts_.size(); count > 0) {
        return "Velto merged the rest of the disk update and kept your text in " + std::to_string(count) +
               " local conflict" + (count == 1 ? "" : "s") + ". Resolve each marker before saving.";
    }
    if (liveEditPauseMessage_) {
        // The pause reason stands alone until the conflict sheet is suppressed; then the text also
        // tells that both versions were kept and saving is guarded.
        if (!liveEditConflictSheetSuppressed_) return liveEditPauseMessage_;
        return *liveEditPauseMessage_ + ". Velto kept both the in-memory and disk versions; Save remains guarded.";
    }
    if (externalFileConflict_) {
        return "This file changed on disk (" + externalFileConflict_->changeReason() +
               "). Velto kept the in-memory version and will not overwrite the disk version until you choose how to "
               "resolve it.";
    }
    if (externalChangeMonitoringFailure_) return externalChangeMonitoringFailure_;
    if (recoveryFailure_) return recoveryFailure_;
    if (recoveryOutcome_.warning) return recoveryOutcome_.warning;
    if (recoveryOutcome_.conflictingJournalCount >= 1) {
        return "Velto preserved unsaved edits for an older version of this file and did not apply them.";
    }
    // Asked of the disk on each call, so a changed permission shows the next time the status is
    // built.
    if (isReadOnlyFile()) {
        return "You don't have permission to write this file. Velto will not replace it; use Save As to keep your "
               "changes in another file.";
    }
    return std::nullopt;
}

std::string VeltoMacDocument::windowTitle() const {
    using Kind = UTF8AdmissionStatus::Kind;
    std::string title = displayName();
    // A front-matter title goes in front of the display name: "Plan" and "notes.md" give "Plan —
    // notes.md", and an edited document then adds " — Edited".
    if (frontMatterTitle_) title = *frontMatterTitle_ + std::string(separator) + title;
    const bool edited = isDocumentEdited();
    const auto decorate = [&](std::string_view words) { return title + std::string(words); };
    if (utf8AdmissionStatus_.kind == Kind::invalid) {
        return decorate(" \u2014 Invalid UTF-8 at Byte " + std::to_string(utf8AdmissionStatus_.offset) +
                        " \u2014 Read Only");
    }
    if (utf8AdmissionStatus_.kind == Kind::pending) return decorate(" \u2014 Checking UTF-8 \u2014 Read Only");
    // Read-only ranks above conflicts and external changes here but last in statusMessage(), so
    // the title and the tooltip can name different conditions.
    if (isReadOnlyFile()) return decorate(edited ? " \u2014 Read Only \u2014 Edited" : " \u2014 Read Only");
    if (const std::size_t count = liveEditConflicts_.size(); count > 0) {
        return decorate(std::string(separator) + std::to_string(count) + (count == 1 ? " Conflict" : " Conflicts") +
                        " \u2014 Edited");
    }
    if (externalFileConflict_) return decorate(edited ? " \u2014 External Change \u2014 Edited" : " \u2014 External Change");
    // Recovered edits rank above a recovery failure, and both are named only while the document is
    // edited.
    if (edited && recoveredUnsavedEdits_) return decorate(" \u2014 Recovered \u2014 Edited");
    if (edited && recoveryFailure_) return decorate(" \u2014 Edited \u2014 Recovery Off");
    if (edited) return decorate(" \u2014 Edited");
    // Reached only by an unedited document; any edit has returned by now.
    if (recoveryOutcome_.warning) return decorate(" \u2014 Recovery Warning");
    if (recoveryOutcome_.conflictingJournalCount >= 1) return decorate(" \u2014 Recovery Conflict");
    if (externalChangeMonitoringFailure_) return decorate(" \u2014 File Watch Off");
    return title;
}

void VeltoMacDocument::refreshWindowTitles() {
    if (QMainWindow* window = firstWindow()) window->setWindowTitle(QString::fromStdString(windowTitle()));
}

void VeltoMacDocument::updateChangeCount(ChangeType change) {
    // The count changes first because windowTitle() reads the edited flag.
    platformUpdateChangeCount(change);
    if (change == ChangeType::cleared) refreshWindowTitles();
}

void VeltoMacDocument::refreshTooltip() {
    // The canvas pointer turns null when the widget is destroyed, which may happen before the
    // document ends.
    if (!canvas_) return;
    const auto status = statusMessage();
    // An empty string removes the tooltip left by an earlier status.
    canvas_->setToolTip(status ? QString::fromStdString(*status) : QString());
}

void VeltoMacDocument::handleBytesDidChange() {
    const bool wasEdited = isDocumentEdited();
    // Compares state identities, not text. With a saved identity of 7, an edit path at 8 is
    // edited, and one back at 7 is clean again. A document still owing its first promised save is
    // never marked clean here.
    if (!requiresInitialPromisedSave_ && editPath_ && editPath_->stateIdentity() == savedStateIdentity_) {
        recoveredUnsavedEdits_ = false;
        platformUpdateChangeCount(ChangeType::cleared);
        refreshWindowTitles();
    } else {
        platformUpdateChangeCount(ChangeType::done);
    }
    // Catches the first edit after a clean state; further edits leave the flag, and so the title,
    // as they are.
    if (isDocumentEdited() != wasEdited) refreshWindowTitles();
    toolbarController_->refreshTokenCount();
}

// Calls the completion exactly once and before returning; a notice shown on the way doesn't hold
// it up.
void VeltoMacDocument::requestEditing(bool explains, const std::function<void(bool)>& completion) {
    if (utf8AdmissionStatus_.kind != UTF8AdmissionStatus::Kind::valid) {
        if (explains) explainEditingUnavailable();
        return completion(false);
    }
    // Editing a file the user may not write is allowed; saving it is not.
    if (explains && isReadOnlyFile() && !readOnlyNoticePresented_) {
        // While this flag is set the notice isn't repeated, though each later request is still
        // granted.
        readOnlyNoticePresented_ = true;
        presentAlertSheet("\u201C" + displayName() + "\u201D is read-only.",
                          "You can edit it here, but Velto will not replace the file. Use Save As to keep your changes "
                          "in another file.");
    }
    completion(true);
}

// The mode is ignored: every mode is admitted by the same rule.
void VeltoMacDocument::requestEditing(VeltoMacCanvasView::Mode, bool explains,
                                      const std::function<void(bool)>& completion) {
    requestEditing(explains, completion);
}

void VeltoMacDocument::refreshEditability() {
    if (utf8AdmissionStatus_.kind != UTF8AdmissionStatus::Kind::valid || isInViewingMode()) return;
    // An unwritable file keeps its current mode here, but requestEditing() still grants editing on
    // request. A document without a URL skips this test.
    if (fileURL() && !environment_.isWritable(*fileURL())) return;
    if (canvas_) canvas_->setMode(VeltoMacCanvasView::Mode::rendered);
}

// Needs a regular file on disk at this moment, and no protected save running or waiting for a live
// edit, since a reload would swap the text under that save.
bool VeltoMacDocument::canRevertDocumentToSaved() const {
    const auto path = documentPath();
    return fileURL() && !untitledBackingPath_ && path && !protectedSaveInProgress_ && !pendingLiveSave_ &&
           VeltoExternalDiskState::inspect(*path).kind() == VeltoExternalDiskState::Kind::file;
}

void VeltoMacDocument::revertDocumentToSaved() {
    // Settles the running write and the queued saves first, so the checks below see their outcome.
    finishSaving();
    if (!canRevertDocumentToSaved()) return;
    // The alert may be answered later, so the guarded pointer makes a late answer do nothing once
    // the document is gone.
    const auto reload = [self = QPointer<VeltoMacDocument>(this)] {
        if (!self) return;
        if (auto reloaded = self->reloadExternalFileFromDisk(); !reloaded) self->presentError(reloaded.error());
    };
    if (!isDocumentEdited()) return reload();
    DocumentAlert alert;
    alert.window = firstWindow();
    alert.sheet = alert.window != nullptr;
    alert.message = "Discard your changes to \u201C" + displayName() + "\u201D and reload it from disk?";
    alert.informativeText = "The version on disk replaces the text in this window. Your unsaved changes will be lost.";
    alert.buttons = {std::string(ExternalChangeChoice::reload), "Cancel"};
    // Cancel, button 1, is both the default and the cancel button, so the edits are dropped only
    // by answer 0.
    alert.defaultButton = 1;
    alert.cancelButton = 1;
    interaction()->presentAlert(alert, [reload](int answer) {
        if (answer == 0) reload();
    });
}

void VeltoMacDocument::presentAlertSheet(const std::string& message, const std::string& informativeText) {
    QMainWindow* window = firstWindow();
    // Without a window, or with a sheet already attached, the message is dropped, not queued.
    if (!window || hasAttachedSheet(window)) return;
    DocumentAlert alert;
    alert.window = window;
    alert.message = message;
    alert.informativeText = informativeText;
    interaction()->presentAlert(alert, {});
}

void VeltoMacDocument::explainEditingUnavailable() {
    switch (utf8AdmissionStatus_.kind) {
    case UTF8AdmissionStatus::Kind::invalid:
        return presentAlertSheet("This file is not valid UTF-8.",
                                 "Invalid bytes begin at byte " + std::to_string(utf8AdmissionStatus_.offset) +
                                     ". Velto kept the original file untouched and will not enable editing or saving "
                                     "from this replacement-character view.");
    case UTF8AdmissionStatus::Kind::pending:
        return presentAlertSheet("Checking text encoding",
                                 "The document is ready to read. Velto will enable editing after its bounded-memory "
                                 "UTF-8 validation finishes.");
    // requestEditing() doesn't call this for valid content; a direct call then shows nothing.
    case UTF8AdmissionStatus::Kind::valid:
        return;
    }
}

} // namespace velto
