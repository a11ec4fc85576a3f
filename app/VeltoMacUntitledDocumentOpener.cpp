/*
 * Creates an untitled document in strict order: interaction is set before attaching, a failed
 * attach discards the document before the controller receives it, and window controllers exist
 * before present_ runs.
 */
#include "app/VeltoMacUntitledDocumentOpener.hpp"

#include "desktop/window/VeltoMacDocumentWindow.hpp"

namespace velto {

bool VeltoMacUntitledDocumentOpener::openUntitledDocument() {
    auto document = makeDocument_ ? makeDocument_() : std::make_unique<VeltoMacWindowedDocument>();
    document->setInteraction(controller_.interaction());
    if (!document->attachUntitled()) return false;
    Document* added = controller_.addDocument(std::move(document));
    added->makeWindowControllers();
    if (present_) present_(*added);
    added->showWindows();
    return true;
}

} // namespace velto
