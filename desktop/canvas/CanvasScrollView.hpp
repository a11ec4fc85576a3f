#pragma once

#include <QAbstractScrollArea>
#include <QMarginsF>
#include <QPointer>
#include <QRectF>

#include <cstdint>

namespace velto {

class VeltoMacCanvasView;

// The scroll view of a canvas. A widget cannot be taller than 16,777,215
// pixels and scroll bar ranges are ints, while a canvas may be billions of
// points tall; so the canvas is a child filling the viewport, and this view
// keeps the clip origin (whole pixels, as a 64-bit value) over the canvas's
// virtual frame, mapping it onto the scroll bar with a step scale once the
// range passes INT_MAX. Every scroll is clamped to
// 0 … max(0, frame height + bottom inset − viewport height).
class CanvasScrollView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit CanvasScrollView(QWidget* parent = nullptr);

    // Installs the canvas in the viewport and connects `boundsChanged`
    // directly to its `refreshForVisibleRect()`.
    void setCanvas(VeltoMacCanvasView* canvas);
    VeltoMacCanvasView* canvas() const;

    // The visible part of the canvas in its view coordinates.
    QRectF clipBounds() const;
    // The part of the clip bounds clear of the bottom content inset: the
    // area that revealing a rectangle brings it into.
    QRectF documentVisibleRect() const;
    double clipOriginY() const { return static_cast<double>(originY_); }
    // Moves the clip origin (y rounded to whole pixels, clamped); x stays 0.
    void scrollClipTo(QPointF origin);
    // Brings the scroll bar in line with the clip origin.
    void reflectScrolledClipView();
    // Scrolls the least distance that brings `rect` into
    // `documentVisibleRect()` (its top edge when it is taller).
    void scrollRectToVisible(const QRectF& rect);
    // Applies pending frame and inset changes now.
    void layoutSubtreeIfNeeded();

    QMarginsF contentInsets() const { return insets_; }
    void setContentInsets(QMarginsF insets);

    // The canvas's frame height changed.
    void documentHeightDidChange();
    int64_t maximumOriginY() const;
    // The scroll bar's steps of whole pixels.
    int64_t scrollStep() const { return step_; }

signals:
    void boundsChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QPointer<VeltoMacCanvasView> canvas_;
    int64_t originY_ = 0;
    int64_t step_ = 1;
    QMarginsF insets_;
    bool reflecting_ = false;
    bool needsLayout_ = false;

    void moveOrigin(int64_t y);
    void updateScrollBar();
};

} // namespace velto
