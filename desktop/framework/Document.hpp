#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QObject>
#include <QPageLayout>
#include <QPointer>
#include <QVariantMap>

#include "desktop/framework/ActionResponder.hpp"
#include "desktop/framework/DocumentError.hpp"
#include "desktop/framework/DocumentFolderWatch.hpp"
#include "desktop/framework/DocumentInteraction.hpp"
#include "desktop/framework/WindowController.hpp"

namespace velto {

class DocumentController;

// The base of every document: file facts, the change count, window
// controllers, the save flows with a safe write by temporary file and
// rename, and the file-presenter hooks. It never writes by itself (no
// autosave, no versions). Main thread only.
class Document : public QObject, public ActionResponder {
public:
    enum class ChangeType { done, cleared };
    enum class SaveOperation { save, saveAs, saveTo };
    using Completion = std::function<void(std::optional<DocumentError>)>;

    struct PrintInfo {
        QPageLayout pageLayout;
        QVariantMap settings;
    };

    static constexpr std::string_view markdownType = "text/markdown";
    static constexpr uint16_t createdFileMode = 0644;

    Document();
    ~Document() override;

    // File facts. The file URL is an absolute path.
    const std::optional<std::string>& fileURL() const { return fileURL_; }
    // Also moves the watch of the file's folder that feeds the presenter hooks.
    void setFileURL(std::optional<std::string> path);
    const std::string& fileType() const { return fileType_; }
    void setFileType(std::string type) { fileType_ = std::move(type); }
    // The file name; for an untitled document its untitled name.
    std::string displayName() const;
    void setUntitledName(std::string name) { untitledName_ = std::move(name); }
    const std::optional<QDateTime>& fileModificationDate() const { return fileModificationDate_; }
    void setFileModificationDate(std::optional<QDateTime> date) { fileModificationDate_ = std::move(date); }
    PrintInfo& printInfo() { return printInfo_; }
    bool isInViewingMode() const { return false; }

    // The change count: done adds one, cleared sets it to zero.
    virtual void updateChangeCount(ChangeType change);
    // The framework's own entry, which overrides call.
    void platformUpdateChangeCount(ChangeType change);
    bool isDocumentEdited() const { return changeCount_ != 0; }

    // Windows.
    virtual void makeWindowControllers() {}
    void addWindowController(std::unique_ptr<WindowController> controller);
    const std::vector<std::unique_ptr<WindowController>>& windowControllers() const { return windowControllers_; }
    // The first window controller's window, if any.
    QMainWindow* firstWindow() const;
    void showWindows();
    // Removes the document from its controller and closes its windows.
    virtual void close();
    // The close question for an edited document ("Save", "Don't Save",
    // "Cancel"); `closes` tells whether the caller may close it. A clean
    // document answers true at once.
    void canClose(std::function<void(bool closes)> closes, const std::string& alertTitle = {});

    // Reading: makes the file at `path` the document's content.
    virtual std::expected<void, DocumentError> read(const std::string& path, const std::string& type);

    // Saving. `save` writes through `writeSafely` and, after Save and Save
    // As, adopts the target and clears the change count.
    virtual void save(const std::string& path, const std::string& type, SaveOperation operation,
                      Completion completion);
    // Temporary file beside the target (created exclusively with mode 0644
    // less the umask), `write` into it, fsync, rename over the target, folder
    // fsync. On failure the temporary file goes and the target is untouched.
    virtual std::expected<void, DocumentError> writeSafely(const std::string& path, const std::string& type,
                                                           SaveOperation operation);
    // Completes the saves already asked for (a write still under way) before
    // the caller acts on the document; nothing by default.
    virtual void finishSaving() {}
    // Writes the whole content into the existing file at `path`.
    virtual std::expected<void, DocumentError> write(const std::string& path, const std::string& type);

    // The menu flows; `finished` tells whether the save succeeded. Errors
    // other than user-cancelled are shown as a sheet.
    void runSaveFlow(SaveOperation operation, std::function<void(bool saved)> finished = {});
    void presentError(const DocumentError& error);
    // A failed save to `path`: the sentence names the file, the error says why.
    void presentSaveError(const DocumentError& error, const std::string& path);

    // File-presenter hooks, fed by the folder watch.
    virtual void presentedItemDidChange() {}
    virtual void presentedItemDidMove(const std::string& newPath) { fileURL_ = newPath; }
    // Whether the folder of the file is watched.
    bool isPresentingFile() const { return folderWatch_ != nullptr; }
    virtual void savePresentedItemChanges(std::function<void(std::optional<DocumentError>)> completion) {
        completion(std::nullopt);
    }
    virtual void accommodatePresentedItemDeletion(std::function<void(std::optional<DocumentError>)> completion) {
        completion(std::nullopt);
    }

    // File > Reload from Disk ("revertDocumentToSaved:"); none by default.
    virtual bool canRevertDocumentToSaved() const { return false; }
    virtual void revertDocumentToSaved() {}

    // Actions: "saveDocument:", "saveDocumentAs:", "saveDocumentTo:", "revertDocumentToSaved:".
    bool respondsToAction(std::string_view action) const override;
    bool validateAction(QAction& item) override { return validateUserInterfaceItem(item); }
    void performAction(std::string_view action, QAction& item) override;
    virtual bool validateUserInterfaceItem(QAction& item);

    void setController(DocumentController* controller) { controller_ = controller; }
    DocumentController* controller() const { return controller_; }
    const std::shared_ptr<DocumentInteraction>& interaction() const { return interaction_; }
    void setInteraction(std::shared_ptr<DocumentInteraction> interaction) { interaction_ = std::move(interaction); }

    // Test seam: a failure injected after the temporary file is written and
    // before the rename.
    void setWriteSafelyFailureForTesting(std::optional<DocumentError> error) { injectedWriteFailure_ = error; }

protected:
    // The queue the presenter hooks run on.
    virtual const MainQueue& presenterQueue() const { return MainQueue::standard(); }

private:
    std::optional<std::string> fileURL_;
    std::unique_ptr<DocumentFolderWatch> folderWatch_;
    std::string fileType_{markdownType};
    std::string untitledName_;
    std::optional<QDateTime> fileModificationDate_;
    PrintInfo printInfo_;
    int64_t changeCount_ = 0;
    std::vector<std::unique_ptr<WindowController>> windowControllers_;
    DocumentController* controller_ = nullptr;
    std::shared_ptr<DocumentInteraction> interaction_;
    std::optional<DocumentError> injectedWriteFailure_;

    void saveToChosenPath(SaveOperation operation, std::function<void(bool)> finished);
};

} // namespace velto
