#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

class QPainter;

namespace velto {

// An immutable picture with a size in points: a bitmap, or a vector drawing
// run at draw time. Shared as `std::shared_ptr<const VeltoImage>`; the same
// pointer is the same image. Drawn from any thread (the main thread and a
// PDF export's); nothing here touches a GUI-thread-only class.
class VeltoImage {
public:
    // Draws the picture at the image's size in y-down coordinates into
    // `rect` (the origin and that size); false when it could not draw.
    using Drawing = std::function<bool(QPainter& painter, const QRectF& rect)>;

    // A bitmap at its natural size in points (its pixels over its pixel ratio).
    static std::shared_ptr<const VeltoImage> bitmap(QImage image, std::string accessibilityDescription = {});
    static std::shared_ptr<const VeltoImage> drawing(QSizeF size, Drawing drawing,
                                                     std::string accessibilityDescription = {});

    QSizeF size() const { return size_; }
    const std::string& accessibilityDescription() const { return accessibilityDescription_; }
    bool isVector() const { return static_cast<bool>(drawing_); }
    // The bitmap; null for a vector drawing.
    const QImage& bitmapImage() const { return bitmap_; }
    // The bitmap scaled to `pixels` with smoothing, made once and kept for
    // the draws at that pixel size (the last size asked for is kept). Any
    // thread: a decode makes the copy its first frame draws.
    QImage deviceCopy(QSize pixels) const;
    // Whether the bitmap is larger than `pixels` on both sides: drawn there,
    // it is drawn from its device copy.
    bool shrinksTo(QSize pixels) const {
        return !pixels.isEmpty() && pixels.width() < bitmap_.width() && pixels.height() < bitmap_.height();
    }
    // The device pixels a picture shown at `size` points covers at a scale.
    static QSize devicePixels(QSizeF size, double scaleX, double scaleY);
    bool hasDeviceCopyForTesting(QSize pixels) const;

    // A bitmap scales into the target with smooth transformation; on a
    // raster device a bitmap larger than the target draws a copy scaled once
    // to the target's size in device pixels, kept for the next draw at the
    // same pixel size. A vector drawing runs straight onto the target under
    // a transform, at the device's own scale when drawn at its size, so a
    // first draw costs what its visible strokes cost. On a raster device
    // drawn again at the same device scale and size, it is drawn once into a
    // raster of its own on the work queue (VeltoVectorRasters), copied one to
    // one once made. A drawing that fails part way leaves what it drew.
    void draw(QPainter& painter, const QRectF& target) const;

    VeltoImage(QSizeF size, QImage bitmap, Drawing drawing, std::string accessibilityDescription);
    ~VeltoImage();
    VeltoImage(const VeltoImage&) = delete;
    VeltoImage& operator=(const VeltoImage&) = delete;

private:
    QSizeF size_;
    QImage bitmap_;
    Drawing drawing_;
    std::string accessibilityDescription_;
    mutable std::mutex scaledMutex_;
    mutable QImage scaled_; // the bitmap's last scaled copy

    // Draws the vector drawing from its raster; false when it takes the
    // vector path (another device, a rotation, too large, no raster yet).
    bool drawRasterised(QPainter& painter, const QRectF& target) const;
};

} // namespace velto
