#include "thumbnailer/VeltoThumbnailPNG.hpp"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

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

// A row of an opaque ARGB32 image as RGB bytes.
void rgbRow(const QImage& argb, int y, uint8_t* out) {
    const int width = argb.width();
    const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < width; ++x) {
        const QRgb pixel = row[x];
        *out++ = static_cast<uint8_t>(qRed(pixel));
        *out++ = static_cast<uint8_t>(qGreen(pixel));
        *out++ = static_cast<uint8_t>(qBlue(pixel));
    }
}

// Compression as libpng's simplified writer sets it for speed: no filter, level 3.
constexpr int compressionLevel = 3;
// An image with fewer RGB bytes is compressed on the calling thread alone.
constexpr std::size_t parallelBytes = std::size_t{1} << 20;
constexpr unsigned maximumBands = 4;

// A band of rows as raw deflate data: a non-final band ends on a byte
// boundary without ending the stream, so the bands join into one stream.
struct CompressedBand {
    std::vector<uint8_t> bytes;
    uLong adler = 1;
    uLong length = 0;
    bool compressed = false;
};

// Rows go to zlib a few at a time and its output grows as it comes, so no
// buffer of the band's size is cleared and faulted in first; zlib's output
// does not depend on how its input is split.
void compressBand(const QImage& argb, int first, int last, bool final, CompressedBand& band) {
    constexpr int rowsPerChunk = 16;
    constexpr std::size_t outputChunk = std::size_t{64} << 10;
    const std::size_t line = static_cast<std::size_t>(argb.width()) * 3 + 1;
    std::vector<uint8_t> raw(line * static_cast<std::size_t>(std::min(rowsPerChunk, last - first)));
    z_stream stream{};
    if (deflateInit2(&stream, compressionLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    uLong adler = adler32(0, nullptr, 0);
    int result = Z_OK;
    for (int y = first; y < last && result == Z_OK;) {
        const int rows = std::min(rowsPerChunk, last - y);
        for (int row = 0; row < rows; ++row) {
            uint8_t* out = raw.data() + line * static_cast<std::size_t>(row);
            out[0] = 0; // the scan line's filter: none
            rgbRow(argb, y + row, out + 1);
        }
        y += rows;
        const auto chunk = static_cast<uInt>(line * static_cast<std::size_t>(rows));
        adler = adler32(adler, raw.data(), chunk);
        stream.next_in = raw.data();
        stream.avail_in = chunk;
        const int flush = y < last ? Z_NO_FLUSH : (final ? Z_FINISH : Z_SYNC_FLUSH);
        do {
            const std::size_t written = band.bytes.size();
            band.bytes.resize(written + outputChunk);
            stream.next_out = band.bytes.data() + written;
            stream.avail_out = static_cast<uInt>(outputChunk);
            result = deflate(&stream, flush);
            band.bytes.resize(written + outputChunk - stream.avail_out);
        } while (result == Z_OK && (stream.avail_out == 0 || stream.avail_in > 0));
        // Called again after output that just fitted, zlib finds nothing left to do.
        if (result == Z_BUF_ERROR && stream.avail_in == 0 && flush != Z_FINISH) result = Z_OK;
    }
    band.compressed = stream.avail_in == 0 && (final ? result == Z_STREAM_END : result == Z_OK);
    deflateEnd(&stream);
    band.adler = adler;
    band.length = static_cast<uLong>(line * static_cast<std::size_t>(last - first));
}

// The zlib stream of a large opaque image's scan lines, its bands of rows
// compressed on as many threads; none when the image is small or the
// machine has one core, or when compression fails.
std::optional<std::vector<uint8_t>> parallelStream(const QImage& argb) {
    const int height = argb.height();
    const std::size_t bytes = static_cast<std::size_t>(argb.width()) * 3 * static_cast<std::size_t>(height);
    const unsigned bandCount =
        std::min({maximumBands, std::max(1U, std::thread::hardware_concurrency()), static_cast<unsigned>(height)});
    if (bytes < parallelBytes || bandCount < 2) return std::nullopt;
    std::vector<CompressedBand> bands(bandCount);
    const auto firstRow = [&](unsigned band) { return static_cast<int>(static_cast<int64_t>(height) * band / bandCount); };
    const auto compress = [&](unsigned band) {
        compressBand(argb, firstRow(band), firstRow(band + 1), band + 1 == bandCount, bands[band]);
    };
    std::vector<std::thread> workers;
    workers.reserve(bandCount - 1);
    for (unsigned band = 1; band < bandCount; ++band) {
        try {
            workers.emplace_back(compress, band);
        } catch (const std::system_error&) {
            compress(band);
        }
    }
    compress(0);
    for (std::thread& worker : workers) worker.join();

    // The zlib header of a deflate stream with a 32 KiB window at a fast level.
    std::vector<uint8_t> stream{0x78, 0x5E};
    uLong adler = adler32(0, nullptr, 0);
    for (const CompressedBand& band : bands) {
        if (!band.compressed) return std::nullopt;
        stream.insert(stream.end(), band.bytes.begin(), band.bytes.end());
        adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.length));
    }
    for (const int shift : {24, 16, 8, 0}) stream.push_back(static_cast<uint8_t>(adler >> shift));
    return stream;
}

// Writes an opaque ARGB32 image as 8-bit RGB: its compressed scan lines when
// given, else a row at a time through one row of RGB bytes, so no RGB copy
// of the whole image is made. False after a libpng error, which returns
// here through its jump buffer: nothing here needs unwinding.
bool writeOpaqueRows(png_structp png, png_infop info, const QImage& argb, const std::vector<uint8_t>* compressed,
                     uint8_t* row, Output& output) {
    const int width = argb.width();
    const int height = argb.height();
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &output, &Output::append, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    if (compressed != nullptr) {
        png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), compressed->data(), compressed->size());
        png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
        return true;
    }
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_NO_FILTERS);
    png_set_compression_level(png, compressionLevel);
    for (int y = 0; y < height; ++y) {
        rgbRow(argb, y, row);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

std::optional<std::vector<uint8_t>> encodedOpaque(const QImage& argb) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    const std::optional<std::vector<uint8_t>> compressed = parallelStream(argb);
    std::vector<uint8_t> row(compressed ? 0 : static_cast<std::size_t>(argb.width()) * 3);
    Output output;
    const bool written =
        info != nullptr && writeOpaqueRows(png, info, argb, compressed ? &*compressed : nullptr, row.data(), output);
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
