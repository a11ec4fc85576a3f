#include "desktop/graphics/VeltoImage.hpp"

#include <QPaintEngine>
#include <QPainter>

#include <cmath>

#include "desktop/graphics/VeltoVectorRasters.hpp"

namespace velto {

namespace {

// A target this close to the image's size draws it unscaled.
constexpr double sizeTolerance = 1e-9;
// Device coordinates and raster sides beyond this take the vector path.
constexpr double rasterReach = 1 << 24;

// Runs a drawing of `size` points into `target` (its origin and size) under
// the painter's transform.
bool run(const VeltoImage::Drawing& drawing, QSizeF size, QPainter& painter, const QRectF& target) {
    // At its own size the drawing runs at the device's exact scale: a scale a
    // hair off a whole number sends text down a much slower path.
    const double sx = target.width() / size.width();
    const double sy = target.height() / size.height();
    if (std::abs(sx - 1) > sizeTolerance || std::abs(sy - 1) > sizeTolerance) painter.scale(sx, sy);
    return drawing(painter, QRectF(QPointF(0, 0), size));
}

} // namespace

VeltoImage::VeltoImage(QSizeF size, QImage bitmap, Drawing drawing, std::string accessibilityDescription)
    : size_(size),
      bitmap_(std::move(bitmap)),
      drawing_(std::move(drawing)),
      accessibilityDescription_(std::move(accessibilityDescription)) {}

VeltoImage::~VeltoImage() {
    if (drawing_) VeltoVectorRasters::shared().drop(this);
}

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
        const QTransform& device = painter.deviceTransform();
        const QSize pixels = devicePixels(target.size(), std::abs(device.m11()), std::abs(device.m22()));
        // Scaling down a large bitmap with smoothing costs every frame; a
        // copy at the device's size costs it once.
        const bool shrinks = rasterDevice && painter.deviceTransform().type() <= QTransform::TxScale && shrinksTo(pixels);
        const QImage shown = shrinks ? deviceCopy(pixels) : bitmap_;
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(target, shown.isNull() ? bitmap_ : shown);
        painter.restore();
        return;
    }
    if (!(size_.width() > 0) || !(size_.height() > 0)) return;
    if (drawRasterised(painter, target)) return;
    painter.save();
    painter.translate(target.topLeft());
    const QPaintEngine* engine = painter.paintEngine();
    if (engine != nullptr && engine->type() == QPaintEngine::Raster) painter.setRenderHint(QPainter::Antialiasing, true);
    run(drawing_, size_, painter, target);
    painter.restore();
}

bool VeltoImage::drawRasterised(QPainter& painter, const QRectF& target) const {
    const QPaintEngine* engine = painter.paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster) return false;
    const QTransform device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale || !(device.m11() > 0) || !(device.m22() > 0)) return false;
    const QPointF origin = device.map(target.topLeft());
    if (!std::isfinite(origin.x()) || !std::isfinite(origin.y()) || std::abs(origin.x()) > rasterReach ||
        std::abs(origin.y()) > rasterReach)
        return false;
    const QPointF phase(origin.x() - std::floor(origin.x()), origin.y() - std::floor(origin.y()));
    const double width = std::ceil(phase.x() + target.width() * device.m11());
    const double height = std::ceil(phase.y() + target.height() * device.m22());
    if (!(width <= rasterReach) || !(height <= rasterReach)) return false;
    const QSize pixels(static_cast<int>(width), static_cast<int>(height));
    VeltoVectorRasters& rasters = VeltoVectorRasters::shared();
    if (!rasters.fits(pixels)) return false;

    const VeltoVectorRasters::Key key{device.m11(), device.m22(), target.size()};
    const VeltoVectorRasters::Lookup found = rasters.find(this, key);
    const std::optional<VeltoVectorRasters::Raster>& raster = found.raster;
    if (!raster) {
        // Made on the work queue from copies of the drawing (this picture
        // may be gone by then: its ticket is gone with it).
        if (found.makes)
            rasters.make([&rasters, picture = static_cast<const void*>(this), key, ticket = found.ticket,
                          drawing = drawing_, size = size_, pixels, phase, hints = painter.renderHints(),
                          extent = target.size()] {
                QImage made(pixels, QImage::Format_ARGB32_Premultiplied);
                made.fill(Qt::transparent);
                QPainter into(&made);
                into.setRenderHints(hints | QPainter::Antialiasing);
                into.translate(phase);
                into.scale(key.scaleX, key.scaleY);
                const bool drawn = run(drawing, size, into, QRectF(QPointF(0, 0), extent));
                into.end();
                rasters.keep(picture, key, ticket,
                             drawn ? VeltoVectorRasters::Raster{std::move(made), phase} : VeltoVectorRasters::Raster{});
            });
        return false; // straight onto the target meanwhile
    }
    // Pixel for pixel: the device's own transform undone, the raster placed
    // where its phase puts it (the nearest pixel when the target's phase is
    // another).
    painter.save();
    painter.setWorldTransform(device.inverted() * painter.worldTransform());
    const QPoint place(static_cast<int>(std::lround(origin.x() - raster->phase.x())),
                       static_cast<int>(std::lround(origin.y() - raster->phase.y())));
    painter.drawImage(place, raster->pixels);
    painter.restore();
    return true;
}

QSize VeltoImage::devicePixels(QSizeF size, double scaleX, double scaleY) {
    const double width = std::ceil(size.width() * scaleX), height = std::ceil(size.height() * scaleY);
    if (!(width > 0 && width <= rasterReach) || !(height > 0 && height <= rasterReach)) return {};
    return QSize(static_cast<int>(width), static_cast<int>(height));
}

QImage VeltoImage::deviceCopy(QSize pixels) const {
    if (bitmap_.isNull() || pixels.isEmpty()) return bitmap_;
    {
        std::lock_guard lock(scaledMutex_);
        if (scaled_.size() == pixels) return scaled_;
    }
    QImage scaled = bitmap_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(1);
    std::lock_guard lock(scaledMutex_);
    scaled_ = scaled;
    return scaled;
}

bool VeltoImage::hasDeviceCopyForTesting(QSize pixels) const {
    std::lock_guard lock(scaledMutex_);
    return !scaled_.isNull() && scaled_.size() == pixels;
}

} // namespace velto
