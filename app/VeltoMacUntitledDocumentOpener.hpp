#pragma once

#include <functional>

#include "desktop/framework/DocumentController.hpp"

namespace velto {

// Opens new untitled documents, each with its own window: the target of
// "New" and the answer to a launch with nothing to open.
class VeltoMacUntitledDocumentOpener {
public:
    // `present` runs for the new document after its window is built, before it shows.
    VeltoMacUntitledDocumentOpener(DocumentController& controller, std::function<void(Document&)> present)
        : controller_(controller), present_(std::move(present)) {}

    // The "New" action: opens one; shows nothing when that fails.
    void newDocument() { openUntitledDocument(); }
    // Opens one; false, with no window, when its backing file cannot be made.
    bool openUntitledDocument();

private:
    DocumentController& controller_;
    std::function<void(Document&)> present_;
};

} // namespace velto
