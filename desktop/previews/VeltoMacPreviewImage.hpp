#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <memory>

#include "editor/theme/VeltoThemeSnapshot.hpp"

class QPainter;

namespace velto {

class VeltoMacCanvasView;
class VeltoMacTokenEstimateOverlay;

// A preview drawn on demand: the laid-out canvas and its badge over the
// theme's background, at a fixed size in points. Keeps the canvas and the
// badge for as long as it exists and draws them again on every paint.
class VeltoMacPreviewImage {
public:
    VeltoMacPreviewImage(std::unique_ptr<VeltoMacCanvasView> canvas, std::unique_ptr<VeltoMacTokenEstimateOverlay> badge,
                         VeltoThemeSnapshot theme, QSizeF size);
    VeltoMacPreviewImage(VeltoMacPreviewImage&&) noexcept;
    VeltoMacPreviewImage& operator=(VeltoMacPreviewImage&&) noexcept;
    ~VeltoMacPreviewImage();

    QSizeF size() const { return size_; }
    const VeltoThemeSnapshot& theme() const { return theme_; }
    VeltoMacCanvasView& canvas() const { return *canvas_; }
    VeltoMacTokenEstimateOverlay& badge() const { return *badge_; }

    // Fills `rect` (in points, y down) with the background in the painter's
    // composition mode, then draws the canvas clipped to `rect` and the badge.
    void paint(QPainter& painter, const QRectF& rect) const;
    // The whole image at `scale` pixels per point (ARGB32 premultiplied, sRGB).
    QImage toImage(double scale) const;

private:
    std::unique_ptr<VeltoMacCanvasView> canvas_;
    std::unique_ptr<VeltoMacTokenEstimateOverlay> badge_;
    VeltoThemeSnapshot theme_;
    QSizeF size_;
};

} // namespace velto
