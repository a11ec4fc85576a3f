#include "desktop/graphics/VeltoImage.hpp"

#include <QPaintEngine>
#include <QPainter>

#include <cmath>

namespace velto {

namespace {

// A target this close to the image's size draws it unscaled.
constexpr double sizeTolerance = 1e-9;

} // namespace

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
    if (!drawing_) {
        if (bitmap_.isNull()) return;
        const QPaintEngine* engine = painter.paintEngine();
        const bool rasterDevice = engine == nullptr || engine->type() == QPaintEngine::Raster;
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
    painter.save();
    painter.translate(target.topLeft());
    // At its own size the drawing runs at the device's exact scale: a scale a
    // hair off a whole number sends text down a much slower path.
    const double sx = target.width() / size_.width();
    const double sy = target.height() / size_.height();
    if (std::abs(sx - 1) > sizeTolerance || std::abs(sy - 1) > sizeTolerance) painter.scale(sx, sy);
    const QPaintEngine* engine = painter.paintEngine();
    if (engine != nullptr && engine->type() == QPaintEngine::Raster) painter.setRenderHint(QPainter::Antialiasing, true);
    drawing_(painter, QRectF(QPointF(0, 0), size_));
    painter.restore();
}

QImage VeltoImage::scaledBitmap(QSize pixels) const {
    {
        std::lock_guard lock(scaledMutex_);
        if (scaled_.size() == pixels) return scaled_;
    }
    QImage scaled = bitmap_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    std::lock_guard lock(scaledMutex_);
    scaled_ = scaled;
    return scaled;
}

} // namespace velto
