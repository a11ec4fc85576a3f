#include "desktop/previews/VeltoMacThumbnailBitmap.hpp"

#include <QColorSpace>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace velto::VeltoMacThumbnailBitmap {

std::expected<QImage, VeltoMacThumbnailPageError> drawn(QSizeF size, double scale, double factor,
                                                        const std::function<void(QPainter&)>& draw) {
    const double width = std::round(size.width() * scale);
    const double height = std::round(size.height() * scale);
    constexpr double largest = std::numeric_limits<int>::max();
    const auto pixels = [](double side) {
        return std::isfinite(side) ? static_cast<int64_t>(std::clamp(side, -9.0e18, 9.0e18)) : int64_t{0};
    };
    if (!(width >= 1 && height >= 1 && width <= largest && height <= largest))
        return std::unexpected(VeltoMacThumbnailPageError::noBitmap(pixels(width), pixels(height)));
    QImage bitmap(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return std::unexpected(VeltoMacThumbnailPageError::noBitmap(static_cast<int64_t>(width), static_cast<int64_t>(height)));
    bitmap.setColorSpace(QColorSpace::SRgb);
    bitmap.fill(Qt::transparent);
    QPainter painter;
    if (!painter.begin(&bitmap))
        return std::unexpected(VeltoMacThumbnailPageError::noImage(static_cast<int64_t>(width), static_cast<int64_t>(height)));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.scale(factor, factor);
    draw(painter);
    painter.end();
    return bitmap;
}

} // namespace velto::VeltoMacThumbnailBitmap
