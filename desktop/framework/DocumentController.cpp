/*
 * Owns the open documents and carries them from opening to closing. A path is first looked up
 * among the open documents; otherwise a new document is made, read, given its path and only then
 * added to the list. Before quitting or a similar step, the review walks the list and asks about
 * edited documents one at a time, continuing from each answer's callback. Removal is by deferred
 * deletion, so a document can start it from its own code.
 */
#include "desktop/framework/DocumentController.hpp"

#include <QApplication>

#include "desktop/framework/DocumentPaths.hpp"
#include "desktop/recovery/StandardizedPath.hpp"

namespace velto {

DocumentController::DocumentController(std::shared_ptr<DocumentInteraction> interaction)
    : interaction_(std::move(interaction)) {}

DocumentController::~DocumentController() {
    // The documents are destroyed after this body, with the list; without their back-pointer they
    // can't call into a controller that is going away.
    for (auto& document : documents_) document->setController(nullptr);
}

std::vector<Document*> DocumentController::documents() const {
    std::vector<Document*> list;
    for (const auto& document : documents_) list.push_back(document.get());
    return list;
}

Document* DocumentController::documentFor(const std::string& path) const {
    // Both sides are standardized, so two spellings of one path find the same document. Untitled
    // documents are skipped.
    const std::string wanted = standardizePath(path);
    for (const auto& document : documents_) {
        if (document->fileURL() && standardizePath(*document->fileURL()) == wanted) return document.get();
    }
    return nullptr;
}

Document* DocumentController::currentDocument() {
    const WindowController* controller = WindowController::of(QApplication::activeWindow());
    return controller ? controller->document() : nullptr;
}

Document* DocumentController::addDocument(std::unique_ptr<Document> document) {
    // The path must be set before this call, or the document takes an untitled name. The counter
    // doesn't go down on closing: after "Untitled" is closed, the next new document is "Untitled
    // 2".
    if (!document->fileURL()) {
        ++untitledCount_;
        document->setUntitledName(untitledCount_ == 1 ? "Untitled" : "Untitled " + std::to_string(untitledCount_));
    }
    document->setController(this);
    document->setInteraction(interaction_);
    documents_.push_back(std::move(document));
    return documents_.back().get();
}

void DocumentController::removeDocument(Document* document) {
    const auto found = std::find_if(documents_.begin(), documents_.end(),
                                    [document](const auto& held) { return held.get() == document; });
    if (found == documents_.end()) return;
    // The caller may be the document's own close(), so it is released from the list and deleted
    // later instead of being destroyed by erase. A second call for the same document finds nothing
    // and returns.
    Document* released = found->release();
    documents_.erase(found);
    released->setController(nullptr);
    released->deleteLater();
}

void DocumentController::openDocument(const std::string& path, bool display, OpenCompletion completion) {
    if (Document* open = documentFor(path)) {
        if (display) open->showWindows();
        if (completion) completion(open, std::nullopt);
        return;
    }
    if (!factory_) {
        if (completion) completion(nullptr, DocumentError::fileWriteUnknown());
        return;
    }
    std::unique_ptr<Document> document = factory_();
    document->setInteraction(interaction_);
    const std::string standardized = standardizePath(path);
    // Reading comes before the document is added, so a failure leaves the list unchanged and the
    // new document is simply dropped.
    if (auto read = document->read(standardized, std::string(Document::markdownType)); !read) {
        // The sentence names the file; the reader's own sentence says why.
        if (completion) {
            completion(nullptr, read.error().retold("The document \u201C" + fileNameOfPath(standardized) +
                                                    "\u201D could not be opened."));
        }
        return;
    }
    document->setFileURL(standardized);
    document->setFileType(std::string(Document::markdownType));
    Document* added = addDocument(std::move(document));
    added->makeWindowControllers();
    if (display) added->showWindows();
    if (completion) completion(added, std::nullopt);
}

void DocumentController::openDocumentsFromPanel() {
    const Document* current = currentDocument();
    const std::vector<std::string> paths =
        interaction_->chooseFilesToOpen(interaction_->startingFolder(current ? current->fileURL() : std::nullopt));
    // A cancelled panel gives no paths and keeps the remembered folder.
    if (!paths.empty()) interaction_->lastFolder = folderOfPath(paths.front());
    for (const std::string& path : paths) {
        openDocument(path, true, [this](Document*, std::optional<DocumentError> error) {
            if (!error || error->isUserCancelled()) return;
            DocumentAlert alert;
            alert.message = error->sentence;
            alert.informativeText = error->recoverySuggestion;
            // The document that failed to open has no window to attach a sheet to.
            alert.sheet = false;
            interaction_->presentAlert(alert, {});
        });
    }
}

void DocumentController::reviewUnsavedDocuments(std::function<void(bool proceed)> proceed, const std::string& title) {
    reviewFrom(0, std::move(proceed), title);
}

void DocumentController::reviewFrom(std::size_t index, std::function<void(bool)> proceed, const std::string& title) {
    while (index < documents_.size() && !documents_[index]->isDocumentEdited()) ++index;
    if (index == documents_.size()) return proceed(true);
    Document* document = documents_[index].get();
    document->canClose([this, index, document = QPointer<Document>(document), proceed, title](bool closes) mutable {
        if (!closes) return proceed(false);
        // After a save the document is no longer edited and stays in the list, so the review moves
        // on. One still edited was answered "Don't Save": closing it shifts the rest down. With A,
        // B, C and B discarded at index 1, C is now at 1, so the index stays.
        std::size_t next = index + 1;
        if (document && document->isDocumentEdited()) {
            document->close(); // "Don't Save"
            next = index;
        }
        reviewFrom(next, std::move(proceed), title);
    }, title);
}

void DocumentController::closeAllDocuments() {
    while (!documents_.empty()) {
        Document* last = documents_.back().get();
        last->close();
        // An override of close() may leave the document in the list; removing it here makes the
        // list shrink on every pass, so the loop ends.
        if (!documents_.empty() && documents_.back().get() == last) removeDocument(last);
    }
}

} // namespace velto
