/*
 * Ties the canvas to the CanvasScrollView around it, when there is one, for its frame height and
 * visible area, and lets a wheel event scroll a wide table sideways before the page gets it.
 */
#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <QApplication>
#include <QWheelEvent>

#include "desktop/canvas/CanvasFixedPoint.hpp"
#include "desktop/canvas/CanvasScrollView.hpp"

namespace velto {

CanvasScrollView* VeltoMacCanvasView::enclosingScrollView() const {
    QWidget* viewport = parentWidget();
    if (viewport == nullptr) return nullptr;
    auto* scrollView = qobject_cast<CanvasScrollView*>(viewport->parentWidget());
    // A scroll view that holds another canvas does not count, and callers then fall back as they
    // do without one.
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
    // Deltas in points, positive when the page scrolls down or a table's
    // offset grows.
    QPointF delta = event->pixelDelta();
    if (delta.isNull()) {
        const double line = CanvasFixedPoint::points(measurer().lineHeight(EditorTextStyle::body));
        // One wheel notch is 120 angle units: with 3 lines a notch and 20-point lines, an angle of
        // -120 gives -60, which the negation below turns into 60 points down.
        delta = QPointF(event->angleDelta()) / 120.0 * QApplication::wheelScrollLines() * line;
    }
    const std::optional<double> tableDelta = tableHorizontalScrollDelta(
        -delta.x(), -delta.y(), event->modifiers().testFlag(Qt::ShiftModifier));
    // Table rects are in canvas coordinates, so the scrolled distance is added to the event's
    // position.
    if (tableDelta && scrollTable(event->position() + QPointF(0, clipOriginY()), *tableDelta)) {
        event->accept();
        return;
    }
    // Declined: the scroll view scrolls the page.
    event->ignore();
}

} // namespace velto
