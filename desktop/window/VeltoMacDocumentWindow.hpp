#pragma once

#include <QMainWindow>
#include <QSize>

#include "desktop/document/VeltoMacDocument.hpp"

namespace velto {

class VeltoUpdateCoordinator;

// The content size every document window, canvas and scroll view starts at.
inline constexpr QSize documentDefaultContentSize{760, 640};

// Sizes the window so that its content area has the default size, below
// any menu bar and top toolbar, and centres it on its screen's available area.
void centreDocumentWindow(QMainWindow& window);

// How far each new document window moves right and down from the one before.
inline constexpr int documentCascadeOffset = 28;

// Places the window below and to the right of `previous` by the cascade
// offset, as a desktop editor stacks its windows; back near the top left of
// the available area once the next place would pass its middle.
void cascadeDocumentWindow(QMainWindow& window, const QMainWindow& previous);

// What a document window needs from its surroundings; tests replace parts.
struct DocumentWindowEnvironment {
    MainQueue mainQueue = MainQueue::standard();
    CanvasEnvironment canvas = CanvasEnvironment::standard();
    UserDefaults* defaults = nullptr;           // the document's store when null
    VeltoUpdateCoordinator* updates = nullptr;  // the document's coordinator when null
};

// Builds the document's one window: a QMainWindow whose central widget is a
// `VeltoMacDocumentContent` holding the canvas in its scroll view. Connects
// the canvas to the document, sets the editing mode, adds the window
// controller and, on the next main-queue turn, starts watching an opened
// file. The document must have loaded its content.
void makeDocumentWindow(VeltoMacDocument& document, const DocumentWindowEnvironment& environment = {});

// The application's document: a `VeltoMacDocument` that makes its window.
class VeltoMacWindowedDocument final : public VeltoMacDocument {
public:
    explicit VeltoMacWindowedDocument(VeltoMacDocumentEnvironment environment = VeltoMacDocumentEnvironment::standard(),
                                      CanvasEnvironment canvas = CanvasEnvironment::standard())
        : VeltoMacDocument(std::move(environment)), canvasEnvironment_(std::move(canvas)) {}
    void makeWindowControllers() override {
        makeDocumentWindow(*this, {presenterQueue(), canvasEnvironment_, nullptr, nullptr});
    }

private:
    CanvasEnvironment canvasEnvironment_;
};

} // namespace velto
