#pragma once

#include <functional>
#include <memory>

#include "desktop/framework/DocumentController.hpp"
#include "desktop/window/VeltoMacDocumentWindow.hpp"

namespace velto {

// Opens new untitled documents, each with its own window: the target of
// "New" and the answer to a launch with nothing to open.
class VeltoMacUntitledDocumentOpener {
public:
    using DocumentMaker = std::function<std::unique_ptr<VeltoMacWindowedDocument>()>;

    // `present` runs for the new document after its window is built, before
    // it shows; `makeDocument` makes it, in the standard environment when empty.
    VeltoMacUntitledDocumentOpener(DocumentController& controller, std::function<void(Document&)> present,
                                   DocumentMaker makeDocument = {})
        : controller_(controller), present_(std::move(present)), makeDocument_(std::move(makeDocument)) {}

    // The "New" action: opens one; shows nothing when that fails.
    void newDocument() { openUntitledDocument(); }
    // Opens one; false, with no window, when its backing file cannot be made.
    bool openUntitledDocument();

private:
    DocumentController& controller_;
    std::function<void(Document&)> present_;
    DocumentMaker makeDocument_;
};

} // namespace velto
