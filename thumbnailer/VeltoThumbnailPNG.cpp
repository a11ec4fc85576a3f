#include "thumbnailer/VeltoThumbnailPNG.hpp"

#include <png.h>

#include <cstring>

namespace velto {

namespace {

// The RGB bytes of an opaque ARGB32 image, rows packed; none as soon as a
// pixel is not opaque. Opaque premultiplied pixels are their own straight
// colours.
std::optional<std::vector<uint8_t>> opaqueRGB(const QImage& argb) {
    const auto width = static_cast<std::size_t>(argb.width());
    const auto height = static_cast<std::size_t>(argb.height());
    std::vector<uint8_t> bytes(width * height * 3);
    uint8_t* out = bytes.data();
    for (std::size_t y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(static_cast<int>(y)));
        for (std::size_t x = 0; x < width; ++x) {
            const QRgb pixel = row[x];
            if (qAlpha(pixel) != 0xFF) return std::nullopt;
            *out++ = static_cast<uint8_t>(qRed(pixel));
            *out++ = static_cast<uint8_t>(qGreen(pixel));
            *out++ = static_cast<uint8_t>(qBlue(pixel));
        }
    }
    return bytes;
}

std::optional<std::vector<uint8_t>> encoded(png_uint_32 width, png_uint_32 height, bool opaque, const void* pixels,
                                            png_int_32 stride) {
    png_image description;
    std::memset(&description, 0, sizeof description);
    description.version = PNG_IMAGE_VERSION;
    description.width = width;
    description.height = height;
    description.format = opaque ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
    description.flags = PNG_IMAGE_FLAG_FAST;
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(description);
    std::vector<uint8_t> bytes(size);
    // The stride counts components, one byte each here.
    if (!png_image_write_to_memory(&description, bytes.data(), &size, 0, pixels, stride, nullptr)) {
        png_image_free(&description);
        return std::nullopt;
    }
    bytes.resize(size);
    return bytes;
}

} // namespace

std::optional<std::vector<uint8_t>> encodeThumbnailPNG(const QImage& image) {
    if (image.isNull()) return std::nullopt;
    const auto width = static_cast<png_uint_32>(image.width());
    const auto height = static_cast<png_uint_32>(image.height());
    const bool argb32 = image.format() == QImage::Format_ARGB32_Premultiplied ||
                        image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32;
    const QImage argb = argb32 ? image : image.convertToFormat(QImage::Format_ARGB32);
    if (const auto rgb = opaqueRGB(argb))
        return encoded(width, height, true, rgb->data(), static_cast<png_int_32>(width * 3));
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull()) return std::nullopt;
    return encoded(width, height, false, rgba.constBits(), static_cast<png_int_32>(rgba.bytesPerLine()));
}

} // namespace velto
