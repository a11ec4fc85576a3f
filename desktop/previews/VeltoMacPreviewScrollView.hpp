#pragma once

#include "desktop/canvas/CanvasScrollView.hpp"

namespace velto {

class VeltoMacTokenEstimateOverlay;

// The scroll view of a read-only preview canvas, with the token-estimate
// badge laid over the viewport's bottom trailing corner. The badge is a
// child raised above the viewport, placed again whenever the view resizes.
// The canvas core's bounds connection keeps the canvas drawn while the
// view scrolls; it ends with the view.
class VeltoMacPreviewScrollView : public CanvasScrollView {
public:
    explicit VeltoMacPreviewScrollView(QWidget* parent = nullptr);

    VeltoMacTokenEstimateOverlay& tokenEstimateOverlay() const { return *tokenEstimateOverlay_; }
    VeltoMacTokenEstimateOverlay& tokenEstimateOverlayForTesting() const { return *tokenEstimateOverlay_; }

    // Pins the badge inside the viewport's rectangle.
    void placeTokenEstimateOverlay();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    VeltoMacTokenEstimateOverlay* tokenEstimateOverlay_;
};

} // namespace velto
