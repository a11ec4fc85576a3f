/*
 * Keeps the badge a child of the scroll view itself, so it stays in place while the canvas
 * scrolls.
 */
#include "desktop/previews/VeltoMacPreviewScrollView.hpp"

#include "desktop/canvas/chrome/VeltoMacTokenEstimateOverlay.hpp"

namespace velto {

VeltoMacPreviewScrollView::VeltoMacPreviewScrollView(QWidget* parent)
    : CanvasScrollView(parent), tokenEstimateOverlay_(new VeltoMacTokenEstimateOverlay(this)) {
    tokenEstimateOverlay_->setGeometry(QRect());
    tokenEstimateOverlay_->raise();
}

void VeltoMacPreviewScrollView::placeTokenEstimateOverlay() {
    tokenEstimateOverlay_->place(viewport()->geometry(), true);
}

void VeltoMacPreviewScrollView::resizeEvent(QResizeEvent* event) {
    // The base class handles the resize before the badge reads the viewport's rectangle.
    CanvasScrollView::resizeEvent(event);
    placeTokenEstimateOverlay();
}

} // namespace velto
