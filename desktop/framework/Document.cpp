/*
 * Keeps what a document subclass builds on: a path with the folder watch tied to it, a count of
 * edits, the window controllers and the question asked before closing. Menu actions arrive by name
 * and lead into the save flow or the revert hook. Closing ends in the document controller, which
 * owns the document and deletes it later.
 */
#include "desktop/framework/Document.hpp"

#include "desktop/framework/ActionDispatcher.hpp"
#include "desktop/framework/DocumentController.hpp"
#include "desktop/framework/DocumentPaths.hpp"

namespace velto {

Document::Document() : interaction_(DocumentInteraction::standard()) {}

Document::~Document() = default;

std::string Document::displayName() const {
    return fileURL_ ? fileNameOfPath(*fileURL_) : untitledName_;
}

void Document::setFileURL(std::optional<std::string> path) {
    // The same path still goes on when no watch is running, so that a repeated call can start one.
    if (path == fileURL_ && (folderWatch_ || !path)) return;
    fileURL_ = std::move(path);
    folderWatch_.reset();
    if (!fileURL_) return;
    // The callbacks run on a queue, perhaps after the document is gone; the QPointer is null by
    // then and the call is dropped.
    const QPointer<Document> self(this);
    folderWatch_ = DocumentFolderWatch::start(
        *fileURL_,
        [self] {
            if (self) self->presentedItemDidChange();
        },
        [self](const std::string& newPath) {
            if (self) self->presentedItemDidMove(newPath);
        },
        presenterQueue());
}

void Document::updateChangeCount(ChangeType change) { platformUpdateChangeCount(change); }

void Document::platformUpdateChangeCount(ChangeType change) {
    changeCount_ = change == ChangeType::done ? changeCount_ + 1 : 0;
}

void Document::addWindowController(std::unique_ptr<WindowController> controller) {
    controller->setDocument(this);
    windowControllers_.push_back(std::move(controller));
}

QMainWindow* Document::firstWindow() const {
    return windowControllers_.empty() ? nullptr : windowControllers_.front()->window();
}

void Document::showWindows() {
    for (const auto& controller : windowControllers_) controller->showWindow();
}

void Document::close() {
    folderWatch_.reset();
    for (const auto& controller : windowControllers_) controller->closeWindow();
    // Comes last because it gives up the controller's ownership; deletion waits for the event
    // loop, so a document may close itself.
    if (controller_) controller_->removeDocument(this);
}

void Document::canClose(std::function<void(bool closes)> closes, const std::string& alertTitle) {
    // A save still under way may clear the change count, so it is completed before the count is
    // read.
    finishSaving();
    if (!isDocumentEdited()) return closes(true);
    DocumentAlert alert;
    alert.title = alertTitle;
    alert.window = firstWindow();
    alert.message = "Do you want to save the changes made to \u201C" + displayName() + "\u201D?";
    alert.informativeText = "Your changes will be lost if you don't save them.";
    alert.buttons = {"Save", "Don't Save", "Cancel"};
    alert.cancelButton = 2;
    // The answer is an index into `buttons`: 0 saves and passes on whether that succeeded, 1
    // allows closing but leaves the change count set, which DocumentController::reviewFrom relies
    // on, and 2 refuses.
    interaction_->presentAlert(alert, [self = QPointer<Document>(this), closes = std::move(closes)](int answer) {
        if (!self || answer == 2) return closes(false);
        if (answer == 1) return closes(true);
        self->runSaveFlow(SaveOperation::save, closes);
    });
}

std::expected<void, DocumentError> Document::read(const std::string&, const std::string&) {
    return std::unexpected(DocumentError::fileWriteUnknown());
}

std::expected<void, DocumentError> Document::write(const std::string&, const std::string&) {
    return std::unexpected(DocumentError::fileWriteUnknown());
}

bool Document::respondsToAction(std::string_view action) const {
    return action == "saveDocument:" || action == "saveDocumentAs:" || action == "saveDocumentTo:" ||
           action == "revertDocumentToSaved:";
}

void Document::performAction(std::string_view action, QAction&) {
    if (action == "saveDocument:") runSaveFlow(SaveOperation::save);
    if (action == "saveDocumentAs:") runSaveFlow(SaveOperation::saveAs);
    if (action == "saveDocumentTo:") runSaveFlow(SaveOperation::saveTo);
    if (action == "revertDocumentToSaved:") revertDocumentToSaved();
}

// Here the save actions stay enabled even without edits; revert depends on the document's state.
bool Document::validateUserInterfaceItem(QAction& item) {
    const std::string action = ActionDispatcher::actionName(item);
    if (action == "revertDocumentToSaved:") return canRevertDocumentToSaved();
    return respondsToAction(action);
}

} // namespace velto
