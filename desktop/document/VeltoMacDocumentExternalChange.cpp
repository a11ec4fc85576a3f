// A disk change the document did not follow: the alert and its three ways
// out besides keeping on editing (reload, save elsewhere, replace).
#include <QMainWindow>

#include "desktop/document/VeltoMacDocument.hpp"
#include "desktop/documents/VeltoExternalFileChangeError.hpp"

namespace velto {

// Shows the alert only while a conflict is recorded and a visible window without a sheet can carry
// it. Without force it appears once, until the presented flag is cleared elsewhere. The flag is
// set after these checks, so an attempt that finds no usable window does not use up the one
// notice.
void VeltoMacDocument::presentExternalChangeAlert(bool force) {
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
    // The order is relied on below: 0 is the cancel button, 3 is the one disabled when replacing
    // is impossible, and the answer is an index into this list.
    alert.buttons = {std::string(ExternalChangeChoice::keepEditing), std::string(ExternalChangeChoice::reload),
                     std::string(ExternalChangeChoice::saveAs), std::string(ExternalChangeChoice::replace)};
    alert.cancelButton = 0;
    // A disk state no save may write over offers no replacement.
    if (!externalFileConflict_->isReplaceable()) alert.disabledButtons.insert(3);
    // The answer may arrive after the document is gone, hence the QPointer. The alert is captured
    // by copy after its disabled set is filled in, so the callback checks the same buttons that
    // were shown.
    interaction()->presentAlert(alert, [self = QPointer<VeltoMacDocument>(this), alert](int answer) {
        if (!self || answer < 0 || static_cast<std::size_t>(answer) >= alert.buttons.size()) return;
        if (alert.disabledButtons.contains(static_cast<std::size_t>(answer))) return;
        self->handleExternalChangeAlertResponse(alert.buttons[static_cast<std::size_t>(answer)]);
    });
}

// Acts on the button's text rather than its index. Keep editing matches no branch, so the conflict
// stays recorded and nothing else happens.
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
        // Cancel is both the default and the cancel button, so overwriting the disk version takes
        // a deliberate choice of button 0.
        alert.defaultButton = 1;
        alert.cancelButton = 1;
        interaction()->presentAlert(alert, [self = QPointer<VeltoMacDocument>(this)](int answer) {
            if (self) self->handleReplaceDiskVersionResponse(answer);
        });
    }
}

// Authorization is taken at this point, after the second confirmation, and the save follows
// directly. If the disk state is not replaceable, or there is no file URL, the error is shown and
// no save starts.
void VeltoMacDocument::handleReplaceDiskVersionResponse(int answer) {
    if (answer != 0) return;
    if (authorizeCurrentExternalStateForReplacement() && fileURL()) return performAuthorizedSave();
    presentError(externalFileChangeError(VeltoExternalFileChangeError::replacementCannotBeAuthorized));
}

std::expected<void, DocumentError> VeltoMacDocument::reloadExternalFileFromDisk() {
    // The disk version to load is the one a write in flight leaves.
    finishSaving();
    const auto path = documentPath();
    if (!path) return std::unexpected(DocumentError::noSuchFile());
    // A failed load returns here, before the change count is cleared, so the document is not
    // marked as unedited without the disk's text.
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

// Inspects the disk again instead of trusting the state recorded when the alert was shown. On
// success the conflict and the authorization hold the same state; on failure both are left as they
// were.
bool VeltoMacDocument::authorizeCurrentExternalStateForReplacement() {
    const auto path = documentPath();
    if (!externalFileConflict_ || !path) return false;
    const VeltoExternalDiskState state = VeltoExternalDiskState::inspect(*path);
    if (!state.isReplaceable()) return false;
    externalFileConflict_ = state;
    replacementAuthorization_ = state;
    if (state.kind() == VeltoExternalDiskState::Kind::file) {
        adoptModificationDate(state.identity());
    } else {
        // A replaceable state that is not a file has no modification date to adopt, so the old one
        // is dropped.
        setFileModificationDate(std::nullopt);
    }
    return true;
}

} // namespace velto
