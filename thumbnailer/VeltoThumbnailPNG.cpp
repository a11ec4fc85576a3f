#include "thumbnailer/VeltoThumbnailPNG.hpp"

#include <png.h>

#include <cstring>

namespace velto {

namespace {

bool isOpaque(const QImage& image) {
    if (!image.hasAlphaChannel()) return true;
    const QImage argb = image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_ARGB32
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32);
    const int width = argb.width();
    const int height = argb.height();
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < width; ++x)
            if (qAlpha(row[x]) != 0xFF) return false;
    }
    return true;
}

} // namespace

std::optional<std::vector<uint8_t>> encodeThumbnailPNG(const QImage& image) {
    if (image.isNull()) return std::nullopt;
    const bool opaque = isOpaque(image);
    const QImage pixels = image.convertToFormat(opaque ? QImage::Format_RGB888 : QImage::Format_RGBA8888);
    if (pixels.isNull()) return std::nullopt;

    png_image description;
    std::memset(&description, 0, sizeof description);
    description.version = PNG_IMAGE_VERSION;
    description.width = static_cast<png_uint_32>(pixels.width());
    description.height = static_cast<png_uint_32>(pixels.height());
    description.format = opaque ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
    description.flags = PNG_IMAGE_FLAG_FAST;
    // In components, one byte each.
    const auto stride = static_cast<png_int_32>(pixels.bytesPerLine());

    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(description);
    std::vector<uint8_t> bytes(size);
    if (!png_image_write_to_memory(&description, bytes.data(), &size, 0, pixels.constBits(), stride, nullptr)) {
        png_image_free(&description);
        return std::nullopt;
    }
    bytes.resize(size);
    return bytes;
}

} // namespace velto
