// Edits left by a crash for a version of the file that another program has
// changed since: kept beside their journal and offered to the user.
#include <QMainWindow>
#include <QSaveFile>

#include "desktop/document/VeltoMacDocument.hpp"
#include "desktop/framework/DocumentPaths.hpp"
#include "desktop/recovery/VeltoRecoveryBaseCopy.hpp"

namespace velto {

void VeltoMacDocument::keepRecoveryBase() {
    if (!editRecovery_ || !liveEditBaseline_ || recoveryBaseKeptFor_.lock() == editRecovery_) return;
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
    environment_.mainQueue.async([self = QPointer<VeltoMacDocument>(this)] {
        if (self) self->offerRecoveredOlderText();
    });
}

void VeltoMacDocument::offerRecoveredOlderText() {
    QMainWindow* window = firstWindow();
    if (recoveredOlderTexts_.empty() || !window || hasAttachedSheet(window)) return;
    DocumentAlert alert;
    alert.window = window;
    alert.message = "Velto preserved unsaved edits for an older version of this file.";
    alert.informativeText = "\u201C" + displayName() +
                            "\u201D was changed by another program after Velto stopped without saving your edits. "
                            "Save the recovered text in another file to keep it; the file on disk stays as it is.";
    alert.buttons = {"Save Recovered Text As\u2026", "Not Now"};
    interaction()->presentAlert(alert, [self = QPointer<VeltoMacDocument>(this)](int answer) {
        if (self && answer == 0) self->saveRecoveredOlderText();
    });
}

void VeltoMacDocument::saveRecoveredOlderText() {
    if (recoveredOlderTexts_.empty()) return;
    const std::string name = displayName();
    const auto dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot != 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : ".md";
    const std::string suggested = interaction()->startingFolder(fileURL()) + "/" + stem + " (Recovered)" + extension;
    interaction()->chooseSaveLocation(
        firstWindow(), suggested, [self = QPointer<VeltoMacDocument>(this)](std::optional<std::string> path) {
            if (!self || !path || self->recoveredOlderTexts_.empty()) return;
            const VeltoRecoveryBaseCopy::RecoveredText recovered = self->recoveredOlderTexts_.front();
            QSaveFile file(QString::fromStdString(*path));
            const bool saved = file.open(QIODevice::WriteOnly) &&
                               file.write(recovered.text.data(), static_cast<qint64>(recovered.text.size())) ==
                                   static_cast<qint64>(recovered.text.size()) &&
                               file.commit();
            if (!saved) {
                return self->presentSaveError(DocumentError::make(DocumentError::documentDomain,
                                                                  DocumentError::fileWriteUnknownCode,
                                                                  file.errorString().toStdString() + "."),
                                              *path);
            }
            self->interaction()->lastFolder = folderOfPath(*path);
            self->recoveredOlderTexts_.erase(self->recoveredOlderTexts_.begin());
            if (VeltoRecoveryBaseCopy::retire(recovered.journalPath) &&
                self->recoveryOutcome_.conflictingJournalCount > 0) {
                --self->recoveryOutcome_.conflictingJournalCount;
            }
            self->refreshTooltip();
            self->refreshWindowTitles();
            if (!self->recoveredOlderTexts_.empty()) self->offerRecoveredOlderText();
        });
}

} // namespace velto
