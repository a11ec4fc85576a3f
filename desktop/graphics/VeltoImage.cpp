#include "desktop/graphics/VeltoImage.hpp"

#include <QPaintEngine>
#include <QPainter>

#include <cmath>

namespace velto {

VeltoImage::VeltoImage(QSizeF size, QImage bitmap, Drawing drawing, std::string accessibilityDescription)
    : size_(size),
      bitmap_(std::move(bitmap)),
      drawing_(std::move(drawing)),
      accessibilityDescription_(std::move(accessibilityDescription)) {}

std::shared_ptr<const VeltoImage> VeltoImage::bitmap(QImage image, std::string accessibilityDescription) {
    const double ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1;
    const QSizeF size(image.width() / ratio, image.height() / ratio);
    return std::make_shared<const VeltoImage>(size, std::move(image), Drawing{}, std::move(accessibilityDescription));
}

std::shared_ptr<const VeltoImage> VeltoImage::drawing(QSizeF size, Drawing drawing,
                                                      std::string accessibilityDescription) {
    return std::make_shared<const VeltoImage>(size, QImage(), std::move(drawing), std::move(accessibilityDescription));
}

void VeltoImage::draw(QPainter& painter, const QRectF& target) const {
    if (target.isEmpty()) return;
    const QPaintEngine* engine = painter.paintEngine();
    const bool rasterDevice = engine == nullptr || engine->type() == QPaintEngine::Raster;
    if (!drawing_) {
        if (bitmap_.isNull()) return;
        const QRectF device = painter.deviceTransform().mapRect(target);
        const QSize pixels(static_cast<int>(std::ceil(device.width())), static_cast<int>(std::ceil(device.height())));
        // Scaling down a large bitmap with smoothing costs every frame; a
        // copy at the device's size costs it once.
        const bool shrinks = rasterDevice && painter.deviceTransform().type() <= QTransform::TxScale && !pixels.isEmpty() &&
                             pixels.width() < bitmap_.width() && pixels.height() < bitmap_.height();
        const QImage shown = shrinks ? scaledBitmap(pixels) : bitmap_;
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(target, shown.isNull() ? bitmap_ : shown);
        painter.restore();
        return;
    }
    if (!(size_.width() > 0) || !(size_.height() > 0)) return;
    if (!rasterDevice) {
        painter.save();
        painter.translate(target.topLeft());
        painter.scale(target.width() / size_.width(), target.height() / size_.height());
        drawing_(painter, QRectF(QPointF(0, 0), size_));
        painter.restore();
        return;
    }
    const QRectF device = painter.deviceTransform().mapRect(target);
    const QSize pixels(static_cast<int>(std::ceil(device.width())), static_cast<int>(std::ceil(device.height())));
    if (pixels.isEmpty()) return;
    // The drawing runs at the device's own scale: a scale a hair off a whole
    // number (from pixel rounding) sends text down a much slower path.
    const QImage raster = rasterised(pixels, QSizeF(device.width() / size_.width(), device.height() / size_.height()));
    if (raster.isNull()) return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, raster);
    painter.restore();
}

QImage VeltoImage::scaledBitmap(QSize pixels) const {
    {
        std::lock_guard lock(rasterMutex_);
        if (raster_.size() == pixels) return raster_;
    }
    QImage scaled = bitmap_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    std::lock_guard lock(rasterMutex_);
    raster_ = scaled;
    return scaled;
}

QImage VeltoImage::rasterised(QSize pixels, QSizeF scale) const {
    {
        std::lock_guard lock(rasterMutex_);
        if (raster_.size() == pixels) return raster_;
    }
    QImage raster(pixels, QImage::Format_ARGB32_Premultiplied);
    if (raster.isNull()) return {};
    raster.fill(Qt::transparent);
    QPainter painter(&raster);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.scale(scale.width(), scale.height());
    const bool drawn = drawing_(painter, QRectF(QPointF(0, 0), size_));
    painter.end();
    if (!drawn) return {};
    std::lock_guard lock(rasterMutex_);
    raster_ = raster;
    return raster;
}

} // namespace velto
