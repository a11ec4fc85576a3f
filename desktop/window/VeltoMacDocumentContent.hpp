#pragma once

#include <QPointer>
#include <QWidget>

#include "desktop/canvas/VeltoMacTopChromeHost.hpp"

namespace velto {

class CanvasScrollView;
class VeltoMacCanvasView;

// The content view of a document window: the canvas's scroll view filling
// it, below an optional chrome view pinned to the top edge (the find bar).
class VeltoMacDocumentContent : public QWidget, public VeltoMacTopChromeHost {
public:
    explicit VeltoMacDocumentContent(QWidget* parent = nullptr);

    // The first child that is a canvas scroll view, if any.
    CanvasScrollView* scrollView() const;
    int topChromeHeight() const { return topChromeHeight_; }
    // Lays the view out with `chrome` across the top, `height` tall; none
    // gives the scroll view the whole height.
    void showChrome(QWidget* chrome, int height) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int topChromeHeight_ = 0;
    QPointer<QWidget> chrome_;

    void layoutChildren();
};

} // namespace velto
