#include "desktop/previews/VeltoMacThumbnailBitmap.hpp"

#include <sys/mman.h>

#include <QColorSpace>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace velto::VeltoMacThumbnailBitmap {

namespace {

constexpr std::size_t hugePageBytes = std::size_t{2} << 20;

// A mapping the image's pixels live in, unmapped with the last copy of it.
struct PixelMapping {
    void* start = nullptr;
    std::size_t length = 0;

    static void release(void* info) {
        auto* mapping = static_cast<PixelMapping*>(info);
        ::munmap(mapping->start, mapping->length);
        delete mapping;
    }
};

// A transparent image of the size.
QImage transparentImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A transparent ARGB32 premultiplied image over memory the kernel may back
// with huge pages: a fresh bitmap of megabytes is otherwise faulted in 4 KiB
// at a time, which costs more than drawing it. Fresh anonymous memory reads
// as zeros, which is transparent already. A plain image where that fails.
QImage pixelsOnHugePages(int width, int height) {
    const std::size_t bytesPerLine = static_cast<std::size_t>(width) * 4;
    const std::size_t bytes = bytesPerLine * static_cast<std::size_t>(height);
    if (bytes < hugePageBytes || bytes / static_cast<std::size_t>(height) != bytesPerLine)
        return transparentImage(width, height);
    const std::size_t length = bytes + hugePageBytes;
    void* start = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) return transparentImage(width, height);
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    auto* pixels = reinterpret_cast<uchar*>((address + hugePageBytes - 1) & ~std::uintptr_t{hugePageBytes - 1});
    ::madvise(pixels, bytes, MADV_HUGEPAGE);
    auto* mapping = new PixelMapping{start, length};
    QImage image(pixels, width, height, static_cast<qsizetype>(bytesPerLine), QImage::Format_ARGB32_Premultiplied,
                 &PixelMapping::release, mapping);
    if (image.isNull()) {
        PixelMapping::release(mapping);
        return transparentImage(width, height);
    }
    return image;
}

} // namespace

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
    QImage bitmap = pixelsOnHugePages(static_cast<int>(width), static_cast<int>(height));
    if (bitmap.isNull())
        return std::unexpected(VeltoMacThumbnailPageError::noBitmap(static_cast<int64_t>(width), static_cast<int64_t>(height)));
    bitmap.setColorSpace(QColorSpace::SRgb);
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
