#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/framework/Document.hpp"

namespace velto {

// Keeps the open documents in the order they were added and owns them.
// Opening a path that is already open shows that document's windows. Main
// thread only.
class DocumentController : public ActionResponder {
public:
    // Makes the application's document type (one for each open request).
    using DocumentFactory = std::function<std::unique_ptr<Document>()>;
    using OpenCompletion = std::function<void(Document*, std::optional<DocumentError>)>;

    explicit DocumentController(std::shared_ptr<DocumentInteraction> interaction = DocumentInteraction::standard());
    ~DocumentController() override;
    DocumentController(const DocumentController&) = delete;
    DocumentController& operator=(const DocumentController&) = delete;

    void setDocumentFactory(DocumentFactory factory) { factory_ = std::move(factory); }
    const std::shared_ptr<DocumentInteraction>& interaction() const { return interaction_; }

    std::vector<Document*> documents() const;
    // The document whose file has the same standardized path.
    Document* documentFor(const std::string& path) const;
    // The active window's document.
    static Document* currentDocument();

    // Takes ownership; a document without a file gets the next untitled name.
    Document* addDocument(std::unique_ptr<Document> document);
    // Releases the document (deleted once control returns to the event loop).
    void removeDocument(Document* document);

    void openDocument(const std::string& path, bool display, OpenCompletion completion);
    // File ▸ Open…: every chosen file, shown.
    void openDocumentsFromPanel();

    // Asks about each edited document in order, in alerts titled `title`
    // when given; `proceed` is false when the user cancelled or a save
    // failed. Documents answered "Don't Save" close.
    void reviewUnsavedDocuments(std::function<void(bool proceed)> proceed, const std::string& title = {});
    // Closes every document still open.
    void closeAllDocuments();

    // "openDocument:" (File ▸ Open…), for the application's place in the chain.
    bool respondsToAction(std::string_view action) const override { return action == "openDocument:"; }
    void performAction(std::string_view, QAction&) override { openDocumentsFromPanel(); }

private:
    std::shared_ptr<DocumentInteraction> interaction_;
    DocumentFactory factory_;
    std::vector<std::unique_ptr<Document>> documents_;
    int untitledCount_ = 0;

    void reviewFrom(std::size_t index, std::function<void(bool)> proceed, const std::string& title);
};

} // namespace velto
