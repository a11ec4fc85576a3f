#include "desktop/previews/VeltoMacPreviewImage.hpp"

#include <QColorSpace>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "desktop/canvas/VeltoMacCanvasView.hpp"
#include "desktop/canvas/VeltoMacTokenEstimateOverlay.hpp"
#include "desktop/theme/VeltoColor.hpp"

namespace velto {

VeltoMacPreviewImage::VeltoMacPreviewImage(std::unique_ptr<VeltoMacCanvasView> canvas,
                                           std::unique_ptr<VeltoMacTokenEstimateOverlay> badge,
                                           VeltoThemeSnapshot theme, QSizeF size)
    : canvas_(std::move(canvas)), badge_(std::move(badge)), theme_(std::move(theme)), size_(size) {}

VeltoMacPreviewImage::VeltoMacPreviewImage(VeltoMacPreviewImage&&) noexcept = default;
VeltoMacPreviewImage& VeltoMacPreviewImage::operator=(VeltoMacPreviewImage&&) noexcept = default;
VeltoMacPreviewImage::~VeltoMacPreviewImage() = default;

void VeltoMacPreviewImage::paint(QPainter& painter, const QRectF& rect) const {
    painter.fillRect(rect, VeltoColors::qColor(VeltoColors::color(theme_.definition.background, 1.0)));
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    canvas_->draw(painter, QRectF(0, 0, size_.width(), std::min(canvas_->frameHeight(), size_.height())));
    painter.save();
    const QRect frame = badge_->geometry();
    painter.translate(frame.x(), frame.y());
    badge_->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.restore();
    painter.restore();
}

QImage VeltoMacPreviewImage::toImage(double scale) const {
    QImage image(static_cast<int>(std::lround(size_.width() * scale)), static_cast<int>(std::lround(size_.height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return image;
    image.setColorSpace(QColorSpace::SRgb);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    if (!painter.isActive()) return QImage();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.scale(scale, scale);
    paint(painter, QRectF(QPointF(0, 0), size_));
    painter.end();
    return image;
}

} // namespace velto
