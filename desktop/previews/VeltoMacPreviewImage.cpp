/*
 * Paints a preview from a canvas and a badge that it owns, in the order background, canvas, badge.
 * The bitmap export runs the same painting, so both outputs match. The badge must have its
 * geometry before painting, since its position is read from there.
 */
#include "desktop/previews/VeltoMacPreviewImage.hpp"

#include <QPainter>

#include <algorithm>

#include "desktop/canvas/VeltoMacCanvasView.hpp"
#include "desktop/canvas/chrome/VeltoMacTokenEstimateOverlay.hpp"
#include "desktop/previews/VeltoMacThumbnailBitmap.hpp"
#include "desktop/theme/VeltoColor.hpp"

namespace velto {

VeltoMacPreviewImage::VeltoMacPreviewImage(std::unique_ptr<VeltoMacCanvasView> canvas,
                                           std::unique_ptr<VeltoMacTokenEstimateOverlay> badge,
                                           VeltoThemeSnapshot theme, QSizeF size)
    : canvas_(std::move(canvas)), badge_(std::move(badge)), theme_(std::move(theme)), size_(size) {}

// Defined here, where the canvas and badge types are complete, because the unique_ptr members must
// be able to delete them.
VeltoMacPreviewImage::VeltoMacPreviewImage(VeltoMacPreviewImage&&) noexcept = default;
VeltoMacPreviewImage& VeltoMacPreviewImage::operator=(VeltoMacPreviewImage&&) noexcept = default;
VeltoMacPreviewImage::~VeltoMacPreviewImage() = default;

void VeltoMacPreviewImage::paint(QPainter& painter, const QRectF& rect) const {
    painter.fillRect(rect, VeltoColors::qColor(VeltoColors::color(theme_.definition.background, 1.0)));
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    // A canvas 300 high in a preview 200 high is drawn to 200; a shorter one leaves background
    // below it.
    canvas_->draw(painter, QRectF(0, 0, size_.width(), std::min(canvas_->frameHeight(), size_.height())));
    painter.save();
    const QRect frame = badge_->geometry();
    painter.translate(frame.x(), frame.y());
    // Leaves out DrawWindowBackground, so the badge's window background does not cover the canvas.
    badge_->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.restore();
    painter.restore();
}

QImage VeltoMacPreviewImage::toImage(double scale) const {
    auto image = VeltoMacThumbnailBitmap::drawn(size_, scale, scale,
                                                [&](QPainter& painter) { paint(painter, QRectF(QPointF(0, 0), size_)); });
    // A failed bitmap becomes a null image.
    return image ? std::move(*image) : QImage();
}

} // namespace velto
