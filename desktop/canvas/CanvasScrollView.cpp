/*
 * Turns scroll bar moves, explicit scrolls, resizes and height or inset changes into one clamped
 * clip origin. Every change of that origin goes through moveOrigin(), which shifts or repaints the
 * canvas and then emits boundsChanged, so the canvas refreshes before the call returns. The scroll
 * bar is derived from the origin by updateScrollBar() and can be coarser than it. After
 * scrollClipTo() the bar is stale until reflectScrolledClipView() runs.
 */
#include "desktop/canvas/CanvasScrollView.hpp"

#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <cmath>

#include "desktop/canvas/VeltoMacCanvasView.hpp"

namespace velto {

namespace {
// Points as whole pixels, rounded; NaN gives 0, huge values saturate.
int64_t wholePixels(double y) {
    if (std::isnan(y)) return 0;
    const double rounded = std::round(y);
    // The bounds lie just inside the int64_t range; casting a double beyond that range is
    // undefined.
    if (rounded >= 9.2e18) return INT64_MAX;
    if (rounded <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(rounded);
}
} // namespace

CanvasScrollView::CanvasScrollView(QWidget* parent) : QAbstractScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
}

void CanvasScrollView::setCanvas(VeltoMacCanvasView* canvas) {
    if (canvas_) disconnect(this, &CanvasScrollView::boundsChanged, canvas_, nullptr);
    canvas_ = canvas;
    if (!canvas) return;
    canvas->setParent(viewport());
    canvas->setGeometry(viewport()->rect());
    // setParent() hides a widget, so it has to be shown again.
    canvas->show();
    connect(this, &CanvasScrollView::boundsChanged, canvas, &VeltoMacCanvasView::refreshForVisibleRect,
            Qt::DirectConnection);
    documentHeightDidChange();
}

VeltoMacCanvasView* CanvasScrollView::canvas() const { return canvas_; }

QRectF CanvasScrollView::clipBounds() const {
    const QSize size = viewport()->size();
    return QRectF(0, static_cast<double>(originY_), size.width(), size.height());
}

QRectF CanvasScrollView::documentVisibleRect() const {
    QRectF visible = clipBounds();
    visible.setHeight(std::max(visible.height() - insets_.bottom(), 0.0));
    return visible;
}

int64_t CanvasScrollView::maximumOriginY() const {
    const double frame = canvas_ ? canvas_->frameHeight() : 0;
    const double range = frame + insets_.bottom() - viewport()->height();
    // Rounded up so the last fraction of a point can be reached: frame 1000.5, inset 20 and
    // viewport 600 give 421.
    return std::max<int64_t>(0, wholePixels(std::ceil(range)));
}

void CanvasScrollView::scrollClipTo(QPointF origin) { moveOrigin(wholePixels(origin.y())); }

void CanvasScrollView::moveOrigin(int64_t y) {
    const int64_t clamped = std::clamp<int64_t>(y, 0, maximumOriginY());
    if (clamped == originY_) return;
    // Old minus new, so scrolling down by 30 gives -30 and moves the pixels up. A jump of the
    // canvas's height or more leaves nothing to reuse and repaints it all.
    const int64_t delta = originY_ - clamped;
    originY_ = clamped;
    // Child widgets of the canvas move with the content.
    if (canvas_) {
        if (delta > INT_MIN && delta < INT_MAX && std::llabs(delta) < canvas_->height())
            canvas_->scroll(0, static_cast<int>(delta));
        else
            canvas_->update();
    }
    emit boundsChanged();
}

void CanvasScrollView::reflectScrolledClipView() { updateScrollBar(); }

void CanvasScrollView::updateScrollBar() {
    const int64_t maximum = maximumOriginY();
    // The quotient rounded up: a maximum of 5,000,000,000 gives step 3 and a bar range of
    // 1,666,666,666.
    step_ = std::max<int64_t>(1, (maximum + INT_MAX - 1) / INT_MAX);
    QScrollBar* bar = verticalScrollBar();
    // Setting the bar calls scrollContentsBy(), which would round the origin to a multiple of the
    // step: with step 3, origin 10 would come back as 9.
    reflecting_ = true;
    bar->setRange(0, static_cast<int>(maximum / step_));
    bar->setPageStep(std::max(1, viewport()->height() / static_cast<int>(std::min<int64_t>(step_, INT_MAX))));
    bar->setSingleStep(std::max(1, static_cast<int>(20 / std::min<int64_t>(step_, 20))));
    bar->setValue(static_cast<int>(originY_ / step_));
    reflecting_ = false;
}

void CanvasScrollView::scrollContentsBy(int, int) {
    if (reflecting_) return;
    const int64_t value = verticalScrollBar()->value();
    // At the bar's end, the true end (the step may not divide the range).
    const int64_t target = value >= verticalScrollBar()->maximum() ? maximumOriginY() : value * step_;
    moveOrigin(target);
}

void CanvasScrollView::scrollRectToVisible(const QRectF& rect) {
    const QRectF visible = documentVisibleRect();
    if (rect.top() < visible.top())
        moveOrigin(wholePixels(rect.top()));
    else if (rect.bottom() > visible.bottom())
        // Whole pixels up, so the rectangle's bottom does not end under the inset.
        moveOrigin(wholePixels(std::min(rect.top(), std::ceil(rect.bottom() - visible.height()))));
    updateScrollBar();
}

void CanvasScrollView::layoutSubtreeIfNeeded() {
    if (!needsLayout_) return;
    // Cleared first, so a height change reported while boundsChanged is being handled marks the
    // layout as pending again.
    needsLayout_ = false;
    // Not a no-op: it clamps the old origin to the new maximum.
    moveOrigin(originY_);
    updateScrollBar();
}

void CanvasScrollView::setContentInsets(QMarginsF insets) {
    if (insets == insets_) return;
    insets_ = insets;
    needsLayout_ = true;
}

void CanvasScrollView::documentHeightDidChange() {
    needsLayout_ = true;
    layoutSubtreeIfNeeded();
}

void CanvasScrollView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (canvas_) canvas_->setGeometry(viewport()->rect());
    moveOrigin(originY_);
    updateScrollBar();
    // Emitted even when the origin stayed, because the visible size has changed.
    emit boundsChanged();
}

} // namespace velto
