/*
 * Gives the canvas view's chrome hooks empty bodies, so calling one changes nothing and no order
 * of calls matters. The single piece of state handled here is the chrome visibility, which is
 * stored without redrawing anything. Both testing accessors return null, so a caller must check
 * the pointer before using it.
 */
#include "desktop/canvas/VeltoMacCanvasView.hpp"

namespace velto {

// Floating chrome, toolbar controls, token estimate and remote-image permission.

void VeltoMacCanvasView::installFormatBar() {}
void VeltoMacCanvasView::installConstructControl() {}
void VeltoMacCanvasView::removeFormatBar() {}
void VeltoMacCanvasView::removeConstructControl() {}
void VeltoMacCanvasView::refreshConstructControl() {}
void VeltoMacCanvasView::refreshFormatBar() {}
void VeltoMacCanvasView::updateFormatBarInset() {}
void VeltoMacCanvasView::refreshEditDoneControls() {}
void VeltoMacCanvasView::refreshSourceCodeControl() {}
void VeltoMacCanvasView::refreshTokenEstimate() {}
void VeltoMacCanvasView::applyChromeVisibility(const VeltoMacChromeVisibility& visibility) {
    chromeVisibility_ = visibility;
}
void VeltoMacCanvasView::loadRemoteImagesForDocument() {}
VeltoMacFormatBar* VeltoMacCanvasView::formatBarForTesting() const { return nullptr; }
VeltoMacConstructControl* VeltoMacCanvasView::constructControlForTesting() const { return nullptr; }

} // namespace velto
