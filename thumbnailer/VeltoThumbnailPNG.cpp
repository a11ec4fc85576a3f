#include "thumbnailer/VeltoThumbnailPNG.hpp"

#include <png.h>

#include <cstring>
#include <new>

namespace velto {

namespace {

// Whether every pixel of an ARGB32 image is opaque. Opaque premultiplied
// pixels are their own straight colours.
bool opaque(const QImage& argb) {
    const int width = argb.width();
    const int height = argb.height();
    QRgb all = 0xFFFFFFFF;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < width; ++x) all &= row[x];
    }
    return qAlpha(all) == 0xFF;
}

// The encoded bytes as libpng hands them over.
struct Output {
    std::vector<uint8_t> bytes;
    bool failed = false;

    static void append(png_structp png, png_bytep data, png_size_t length) {
        auto& output = *static_cast<Output*>(png_get_io_ptr(png));
        try {
            output.bytes.insert(output.bytes.end(), data, data + length);
        } catch (const std::bad_alloc&) {
            output.failed = true;
        }
        if (output.failed) png_error(png, "out of memory");
    }
};

// Writes an opaque ARGB32 image as 8-bit RGB, a row at a time through one
// row of RGB bytes, so no RGB copy of the whole image is made. False after a
// libpng error, which returns here through its jump buffer: nothing here
// needs unwinding.
bool writeOpaqueRows(png_structp png, png_infop info, const QImage& argb, uint8_t* rgbRow, Output& output) {
    const int width = argb.width();
    const int height = argb.height();
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &output, &Output::append, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    // As libpng's simplified writer does for speed.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_NO_FILTERS);
    png_set_compression_level(png, 3);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uint8_t* out = rgbRow;
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = row[x];
            *out++ = static_cast<uint8_t>(qRed(pixel));
            *out++ = static_cast<uint8_t>(qGreen(pixel));
            *out++ = static_cast<uint8_t>(qBlue(pixel));
        }
        png_write_row(png, rgbRow);
    }
    png_write_end(png, info);
    return true;
}

std::optional<std::vector<uint8_t>> encodedOpaque(const QImage& argb) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> rgbRow(static_cast<std::size_t>(argb.width()) * 3);
    Output output;
    const bool written = info != nullptr && writeOpaqueRows(png, info, argb, rgbRow.data(), output);
    png_destroy_write_struct(&png, &info);
    if (!written) return std::nullopt;
    return std::move(output.bytes);
}

// Straight RGBA rows through libpng's simplified writer.
std::optional<std::vector<uint8_t>> encodedRGBA(png_uint_32 width, png_uint_32 height, const void* pixels,
                                                png_int_32 stride) {
    png_image description;
    std::memset(&description, 0, sizeof description);
    description.version = PNG_IMAGE_VERSION;
    description.width = width;
    description.height = height;
    description.format = PNG_FORMAT_RGBA;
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
    if (argb.isNull()) return std::nullopt;
    if (opaque(argb)) return encodedOpaque(argb);
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull()) return std::nullopt;
    return encodedRGBA(width, height, rgba.constBits(), static_cast<png_int_32>(rgba.bytesPerLine()));
}

} // namespace velto
