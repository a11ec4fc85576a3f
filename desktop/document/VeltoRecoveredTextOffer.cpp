/*
 * Salvages edits whose document is gone from disk and walks the user through saving them
 * elsewhere. A caller first collects the texts for a path with no file, then hands the list to the
 * offer, which shows one alert at a time and carries the remaining texts along inside its
 * callbacks. A journal is retired only after its text has been written, so stopping at any point
 * leaves the rest for a later offer.
 */
#include "desktop/document/VeltoRecoveredTextOffer.hpp"

#include <sys/stat.h>

#include <QSaveFile>

#include "desktop/framework/DocumentPaths.hpp"
#include "desktop/recovery/RecoveryFolder.hpp"
#include "desktop/recovery/StandardizedPath.hpp"
#include "desktop/recovery/VeltoRecoveryJournalFormat.hpp"

namespace velto::VeltoRecoveredTextOffer {

// The last dot splits the name, so "a.tar.gz" gives "a.tar (Recovered).gz". A leading dot does not
// start an extension: ".notes" becomes ".notes (Recovered).md". Whether the path is already taken
// is not checked here.
std::string suggestedPath(const std::string& folder, const std::string& fileName) {
    const auto dot = fileName.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot != 0;
    const std::string stem = hasExtension ? fileName.substr(0, dot) : fileName;
    const std::string extension = hasExtension ? fileName.substr(dot) : ".md";
    return folder + "/" + stem + " (Recovered)" + extension;
}

std::expected<void, DocumentError> write(const std::string& path, const std::string& text) {
    QSaveFile file(QString::fromStdString(path));
    const auto size = static_cast<qint64>(text.size());
    // A short write counts as failure, and nothing appears at the path until commit succeeds.
    // Returning before commit lets the QSaveFile destructor discard the temporary file.
    if (file.open(QIODevice::WriteOnly) && file.write(text.data(), size) == size && file.commit()) return {};
    return std::unexpected(DocumentError::make(DocumentError::documentDomain, DocumentError::fileWriteUnknownCode,
                                               file.errorString().toStdString() + "."));
}

std::vector<VeltoRecoveryBaseCopy::RecoveredText> ofMissingFile(const std::string& documentPath,
                                                                 const VeltoRecoveryEnvironment& environment) {
    const std::string path = standardizePath(documentPath);
    struct stat status {};
    // lstat does not follow links, so a dangling symbolic link still counts as present. Only
    // ENOENT proves absence; any other error, such as EACCES, yields no texts.
    if (::lstat(path.c_str(), &status) == 0 || errno != ENOENT) return {};
    const auto folder = prepareRecoveryFolder(std::nullopt, environment.folders, *environment.calls);
    if (!folder) return {};
    // No version of the file exists, so every journal of the path is of an
    // older one.
    return VeltoRecoveryBaseCopy::recoverOlderVersions(*folder, recoveryPathHash(path), VeltoRecoveryBaseIdentity{});
}

void offerForMissingFile(std::shared_ptr<DocumentInteraction> interaction, QWidget* window,
                         const std::string& documentPath, std::vector<VeltoRecoveryBaseCopy::RecoveredText> texts,
                         std::function<void(const DocumentError&)> failed) {
    if (texts.empty() || !interaction) return;
    // The callbacks may run after the window is destroyed; the QPointer then reads as null and
    // later dialogs open without a parent.
    const QPointer<QWidget> parent = window;
    const std::string name = fileNameOfPath(documentPath);
    DocumentAlert alert;
    alert.window = parent;
    alert.sheet = parent != nullptr;
    alert.message = "Velto preserved unsaved edits for \u201C" + name + "\u201D, which is no longer on disk.";
    alert.informativeText = "Velto stopped before these edits were saved, and the file has since been removed or "
                            "renamed. Save the recovered text in another file to keep it; Not Now keeps it for the "
                            "next time you open this file.";
    alert.buttons = {"Save Recovered Text As\u2026", "Not Now"};
    alert.cancelButton = 1;
    interaction->presentAlert(alert, [interaction, parent, documentPath, texts = std::move(texts),
                                      failed = std::move(failed)](int answer) mutable {
        // Any answer but the first button ends the whole series, not just this text, and keeps all
        // remaining journals.
        if (answer != 0) return;
        const std::string suggested = suggestedPath(folderOfPath(documentPath), fileNameOfPath(documentPath));
        interaction->chooseSaveLocation(
            parent, suggested,
            [interaction, parent, documentPath, texts = std::move(texts),
             failed = std::move(failed)](std::optional<std::string> chosen) mutable {
                if (!chosen) return;
                // A failed write also ends the series, with this text's journal still in place.
                if (auto written = write(*chosen, texts.front().text); !written) {
                    if (failed) failed(written.error());
                    return;
                }
                interaction->lastFolder = folderOfPath(*chosen);
                // Must follow the successful write: until then the journal is what the text can be
                // recovered from.
                VeltoRecoveryBaseCopy::retire(texts.front().journalPath);
                // Dropping the saved text before offering again makes the list shorter each round,
                // and the empty list ends the recursion.
                texts.erase(texts.begin());
                offerForMissingFile(interaction, parent, documentPath, std::move(texts), std::move(failed));
            });
    });
}

} // namespace velto::VeltoRecoveredTextOffer
