/*
 * Saves a document by writing a temporary file in the target's folder and renaming it over the
 * target, so a failed write leaves the old file as it was. runSaveFlow picks between the current
 * file and a path the user chooses; both routes end in save, which calls writeSafely and updates
 * the document's state only on success. Errors come back through the completion, which shows the
 * alert before telling the caller.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <QUuid>

#include "desktop/framework/Document.hpp"
#include "desktop/framework/DocumentPaths.hpp"

namespace velto {

namespace {

// Being in the same folder keeps the rename within one file system. The name must keep the prefix
// DocumentFolderWatch ignores, or a save would look like another program's change.
std::string temporaryPathBeside(const std::string& path) {
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return folderOfPath(path) + "/.velto-save-" + uuid.toStdString() + ".tmp";
}

std::expected<void, DocumentError> syncPath(const std::string& path, int flags) {
    const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC);
    if (descriptor < 0) return std::unexpected(DocumentError::posix(errno));
    const bool synced = ::fsync(descriptor) == 0;
    // Kept before close, which may overwrite errno.
    const int error = errno;
    ::close(descriptor);
    if (!synced) return std::unexpected(DocumentError::posix(error));
    return {};
}

} // namespace

void Document::save(const std::string& path, const std::string& type, SaveOperation operation, Completion completion) {
    if (auto written = writeSafely(path, type, operation); !written) {
        if (completion) completion(written.error());
        return;
    }
    // saveTo writes a copy: the document keeps its file, type and unsaved-changes state.
    if (operation != SaveOperation::saveTo) {
        setFileURL(path);
        setFileType(type);
        updateChangeCount(ChangeType::cleared);
    }
    if (completion) completion(std::nullopt);
}

std::expected<void, DocumentError> Document::writeSafely(const std::string& path, const std::string& type,
                                                         SaveOperation) {
    const std::string temporary = temporaryPathBeside(path);
    // O_EXCL refuses an existing name, so no other file is overwritten. The descriptor only
    // creates the file; write() opens it again by path.
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createdFileMode);
    if (descriptor < 0) {
        const int error = errno;
        return std::unexpected(error == EACCES || error == EPERM ? DocumentError::noPermission()
                                                                  : DocumentError::posix(error));
    }
    ::close(descriptor);
    // For failures while the temporary still exists. Callers pass an error already built from
    // errno, so the unlink cannot disturb it.
    auto fail = [&](DocumentError error) -> std::expected<void, DocumentError> {
        ::unlink(temporary.c_str());
        return std::unexpected(std::move(error));
    };
    if (auto written = write(temporary, type); !written) return fail(written.error());
    // The content must reach the disk before the rename, or a crash could leave the document's
    // name on an incomplete file.
    if (auto synced = syncPath(temporary, O_RDONLY); !synced) return fail(synced.error());
    if (injectedWriteFailure_) return fail(*injectedWriteFailure_);
    if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(DocumentError::posix(errno));
    // Makes the rename itself durable. The temporary now is the target, so there is nothing for
    // fail() to remove.
    if (auto synced = syncPath(folderOfPath(path), O_RDONLY | O_DIRECTORY); !synced) return synced;
    return {};
}

void Document::runSaveFlow(SaveOperation operation, std::function<void(bool)> finished) {
    if (operation == SaveOperation::save && fileURL()) {
        save(*fileURL(), fileType(), operation,
             [self = QPointer<Document>(this), path = *fileURL(),
              finished = std::move(finished)](std::optional<DocumentError> error) {
                 if (error && self) self->presentSaveError(*error, path);
                 if (finished) finished(!error);
             });
        return;
    }
    // A plain save without a file becomes saveAs, so the chosen path is adopted as the document's
    // own; saveTo stays a copy.
    saveToChosenPath(operation == SaveOperation::save ? SaveOperation::saveAs : operation, std::move(finished));
}

void Document::saveToChosenPath(SaveOperation operation, std::function<void(bool)> finished) {
    const std::string suggested =
        fileURL() ? *fileURL() : interaction()->startingFolder(std::nullopt) + "/" + displayName() + ".md";
    // The panel may answer after the document is gone, hence the QPointer. Cancelling reports
    // false without an alert.
    interaction()->chooseSaveLocation(
        firstWindow(), suggested,
        [self = QPointer<Document>(this), operation, finished = std::move(finished)](std::optional<std::string> path) {
            if (!self || !path) {
                if (finished) finished(false);
                return;
            }
            // Remembered as soon as a path is chosen, even if the save then fails.
            self->interaction()->lastFolder = folderOfPath(*path);
            self->save(*path, std::string(markdownType), operation,
                       [self, path = *path, finished](std::optional<DocumentError> error) {
                           if (error && self) self->presentSaveError(*error, path);
                           if (finished) finished(!error);
                       });
        });
}

void Document::presentSaveError(const DocumentError& error, const std::string& path) {
    presentError(error.retold("The document \u201C" + fileNameOfPath(path) + "\u201D could not be saved."));
}

void Document::presentError(const DocumentError& error) {
    if (error.isUserCancelled()) return;
    DocumentAlert alert;
    alert.window = firstWindow();
    alert.icon = QMessageBox::Critical;
    alert.message = error.sentence;
    alert.informativeText = error.recoverySuggestion;
    // Without a window there is nothing to attach a sheet to, so the alert is application-modal.
    alert.sheet = alert.window != nullptr;
    interaction()->presentAlert(alert, {});
}

} // namespace velto
