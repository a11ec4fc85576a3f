#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <QWheelEvent>

#include "desktop/canvas/CanvasScrollView.hpp"

namespace velto {

CanvasScrollView* VeltoMacCanvasView::enclosingScrollView() const {
    QWidget* viewport = parentWidget();
    if (viewport == nullptr) return nullptr;
    auto* scrollView = qobject_cast<CanvasScrollView*>(viewport->parentWidget());
    return scrollView != nullptr && scrollView->canvas() == this ? scrollView : nullptr;
}

void VeltoMacCanvasView::setFrameHeight(double height) {
    frameHeight_ = height;
    if (auto* scrollView = enclosingScrollView()) scrollView->documentHeightDidChange();
}

QRectF VeltoMacCanvasView::visibleRect() const {
    if (auto* scrollView = enclosingScrollView()) return scrollView->clipBounds();
    return QRectF(visibleRegion().boundingRect());
}

double VeltoMacCanvasView::clipOriginY() const {
    auto* scrollView = enclosingScrollView();
    return scrollView ? scrollView->clipOriginY() : 0;
}

void VeltoMacCanvasView::wheelEvent(QWheelEvent* event) {
    // Not taken here: the scroll view scrolls the page.
    event->ignore();
}

} // namespace velto
