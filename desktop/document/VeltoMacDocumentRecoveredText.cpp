// Edits left by a crash for a version of the file that another program has
// changed since: kept beside their journal and offered to the user.
#include <QMainWindow>

#include "desktop/document/VeltoMacDocument.hpp"
#include "desktop/document/VeltoRecoveredTextOffer.hpp"
#include "desktop/framework/DocumentPaths.hpp"
#include "desktop/recovery/VeltoRecoveryBaseCopy.hpp"

namespace velto {

// Works once for each journal: recoveryBaseKeptFor_ remembers the one already served, and a fresh
// journal starts over.
void VeltoMacDocument::keepRecoveryBase() {
    if (!editRecovery_ || recoveryBaseKeptFor_.lock() == editRecovery_) return;
    if (pendingLiveEditBaseline_) {
        // The saved text is still being copied: the writer waits for it.
        recoveryBaseKeptFor_ = editRecovery_;
        // The future gives null if the copy fails. The expected size goes along because the text
        // is not there yet to be measured.
        editRecovery_->keepBase(*pendingLiveEditBaseline_, editRecovery_->baseIdentity().byteCount);
        return;
    }
    // Nothing is marked as kept here, so a later call can try again once a baseline exists.
    if (!liveEditBaseline_) return;
    // Marked before the size check, so a mismatch is not tried again: for a journal naming 120
    // bytes and a baseline of 130, nothing is kept.
    recoveryBaseKeptFor_ = editRecovery_;
    // Only the disk version the journal names, whole; the journal's writer
    // copies it ahead of this edit's frame.
    if (static_cast<uint64_t>(liveEditBaseline_->byteCount()) != editRecovery_->baseIdentity().byteCount) return;
    editRecovery_->keepBase(liveEditBaseline_);
}

void VeltoMacDocument::collectRecoveredOlderTexts() {
    recoveredOlderTexts_.clear();
    if (!editRecovery_ || recoveryOutcome_.conflictingJournalCount < 1) return;
    recoveredOlderTexts_ = VeltoRecoveryBaseCopy::recoverOlderVersions(
        folderOfPath(editRecovery_->filePath()), editRecovery_->pathHash(), editRecovery_->baseIdentity());
    if (recoveredOlderTexts_.empty()) return;
    // Put off to the main queue because this can run inside a load, before there is a window to
    // ask in.
    environment_.mainQueue.async([self = QPointer<VeltoMacDocument>(this)] {
        if (self) self->offerRecoveredOlderText();
    });
}

void VeltoMacDocument::offerRecoveredOlderText() {
    QMainWindow* window = firstWindow();
    // With no window, or one that already has a sheet, the offer is skipped and the texts stay in
    // the list.
    if (recoveredOlderTexts_.empty() || !window || hasAttachedSheet(window)) return;
    DocumentAlert alert;
    alert.window = window;
    alert.message = "Velto preserved unsaved edits for an older version of this file.";
    alert.informativeText = "\u201C" + displayName() +
                            "\u201D was changed by another program after Velto stopped without saving your edits. "
                            "Save the recovered text in another file to keep it; the file on disk stays as it is.";
    alert.buttons = {"Save Recovered Text As\u2026", "Not Now"};
    // An index into the buttons: 1 is "Not Now", which leaves list and journals alone, and 0
    // saves.
    alert.cancelButton = 1;
    interaction()->presentAlert(alert, [self = QPointer<VeltoMacDocument>(this)](int answer) {
        if (self && answer == 0) self->saveRecoveredOlderText();
    });
}

void VeltoMacDocument::saveRecoveredOlderText() {
    if (recoveredOlderTexts_.empty()) return;
    const std::string suggested =
        VeltoRecoveredTextOffer::suggestedPath(interaction()->startingFolder(fileURL()), displayName());
    interaction()->chooseSaveLocation(
        firstWindow(), suggested, [self = QPointer<VeltoMacDocument>(this)](std::optional<std::string> path) {
            // Checked again because a reload may have emptied the list while the panel was open.
            if (!self || !path || self->recoveredOlderTexts_.empty()) return;
            // A copy, since the entry is erased below while its journal path is still needed.
            const VeltoRecoveryBaseCopy::RecoveredText recovered = self->recoveredOlderTexts_.front();
            // A failed write keeps both entry and journal, so the text can be saved again.
            if (auto written = VeltoRecoveredTextOffer::write(*path, recovered.text); !written) {
                return self->presentSaveError(written.error(), *path);
            }
            self->interaction()->lastFolder = folderOfPath(*path);
            self->recoveredOlderTexts_.erase(self->recoveredOlderTexts_.begin());
            // The journal goes only after its text is written, and the count falls only if it
            // really went.
            if (VeltoRecoveryBaseCopy::retire(recovered.journalPath) &&
                self->recoveryOutcome_.conflictingJournalCount > 0) {
                --self->recoveryOutcome_.conflictingJournalCount;
            }
            self->refreshTooltip();
            self->refreshWindowTitles();
            // Texts are offered one at a time: with two, saving the first brings up the offer for
            // the second.
            if (!self->recoveredOlderTexts_.empty()) self->offerRecoveredOlderText();
        });
}

} // namespace velto
