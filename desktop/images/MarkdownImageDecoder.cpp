/*
 * Reads an image's size and orientation and makes a reduced, upright bitmap, through libheif for
 * HEIC and HEIF and through QImageReader for the other raster formats. A caller takes the header
 * first, chooses a longest side from it, and passes the same bytes and header to thumbnail, which
 * relies on them matching. Both paths plan their size with scaledSize, so they round alike. The
 * encoded bytes are borrowed and must stay in place during the call, while the returned image does
 * not depend on them.
 */
#include "desktop/images/MarkdownImageDecoder.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "platform/libraries/LibHeif.hpp"

namespace velto::MarkdownImageDecoder {

namespace {

// Null for HEIC, HEIF and SVG. Callers send the first two to libheif before asking, and refuse a
// null format.
const char* qtFormat(MarkdownImageContainer container) {
    switch (container) {
    case MarkdownImageContainer::png: return "png";
    case MarkdownImageContainer::jpeg: return "jpeg";
    case MarkdownImageContainer::gif: return "gif";
    case MarkdownImageContainer::tiff: return "tiff";
    case MarkdownImageContainer::webp: return "webp";
    default: return nullptr;
    }
}

bool isHeif(MarkdownImageContainer container) {
    return container == MarkdownImageContainer::heic || container == MarkdownImageContainer::heif;
}

// The reader's transformation as an EXIF orientation.
int64_t exifOrientation(QImageIOHandler::Transformations transformation) {
    // Values 5 to 8 include a quarter turn, from which thumbnail knows that width and height swap.
    switch (transformation) {
    case QImageIOHandler::TransformationMirror: return 2;
    case QImageIOHandler::TransformationRotate180: return 3;
    case QImageIOHandler::TransformationFlip: return 4;
    case QImageIOHandler::TransformationFlipAndRotate90: return 5;
    case QImageIOHandler::TransformationRotate90: return 6;
    case QImageIOHandler::TransformationMirrorAndRotate90: return 7;
    case QImageIOHandler::TransformationRotate270: return 8;
    default: return 1;
    }
}

// A reader of the bytes (not copied; they outlive it) for one format only.
struct Reader {
    // The order matters: the reader uses the buffer and the buffer uses the data, so they must be
    // destroyed from last to first.
    QByteArray data;
    QBuffer buffer;
    QImageReader reader;

    Reader(std::span<const uint8_t> bytes, const char* format)
        : data(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                       static_cast<qsizetype>(bytes.size()))),
          buffer(&data) {
        // Once per process: the limit is shared by every reader, and concurrent
        // loads must not race on it.
        static std::once_flag limitSet;
        // Qt takes this limit in megabytes, so the shift turns 256 << 20 bytes into 256.
        std::call_once(limitSet, [] { QImageReader::setAllocationLimit(allocationLimitBytes >> 20); });
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        reader.setFormat(format);
        // With detection on, Qt could choose another format's plugin from the content, and the
        // bytes would reach a decoder that was not asked for.
        reader.setAutoDetectImageFormat(false);
    }
};

// The size whose longest side is `maximumPixelSize`, when that shrinks the image.
QSize scaledSize(int64_t width, int64_t height, int64_t maximumPixelSize) {
    const int64_t longest = std::max(width, height);
    if (maximumPixelSize >= longest) return QSize(static_cast<int>(width), static_cast<int>(height));
    // 4000 by 3000 held to 1000 has the factor 0.25 and becomes 1000 by 750.
    const double factor = static_cast<double>(maximumPixelSize) / static_cast<double>(longest);
    const auto side = [&](int64_t length) {
        // A very thin image would round to a side of zero: 10000 by 3 held to 1000 gives 0.3,
        // which is raised to 1.
        return std::max(1, static_cast<int>(std::lround(static_cast<double>(length) * factor)));
    };
    return QSize(side(width), side(height));
}

// The deleters carry the function table because libheif is loaded at run time. unique_ptr does not
// call them for a null pointer.
struct HeifContextDeleter {
    const LibHeif* api;
    void operator()(heif_context* context) const { api->contextFree(context); }
};
struct HeifHandleDeleter {
    const LibHeif* api;
    void operator()(heif_image_handle* handle) const { api->imageHandleRelease(handle); }
};
struct HeifImageDeleter {
    const LibHeif* api;
    void operator()(heif_image* image) const { api->imageRelease(image); }
};

// Members are destroyed in reverse order, so the handle is released before the context it came
// from.
struct HeifPrimary {
    const LibHeif* api;
    std::unique_ptr<heif_context, HeifContextDeleter> context;
    std::unique_ptr<heif_image_handle, HeifHandleDeleter> handle;
};

// None when the bytes do not decode, or libheif cannot be loaded.
std::optional<HeifPrimary> heifPrimary(std::span<const uint8_t> bytes) {
    const auto loaded = LibHeif::shared();
    if (!loaded) return std::nullopt;
    const LibHeif* api = *loaded;
    HeifPrimary primary{api, std::unique_ptr<heif_context, HeifContextDeleter>(api->contextAlloc(), {api}),
                        std::unique_ptr<heif_image_handle, HeifHandleDeleter>(nullptr, {api})};
    if (!primary.context) return std::nullopt;
    // libheif goes on reading from the caller's bytes after this call, so they must outlive the
    // context, through the decode as well.
    if (api->contextReadFromMemoryWithoutCopy(primary.context.get(), bytes.data(), bytes.size(), nullptr).code !=
        heif_error_Ok)
        return std::nullopt;
    heif_image_handle* handle = nullptr;
    if (api->contextGetPrimaryImageHandle(primary.context.get(), &handle).code != heif_error_Ok) return std::nullopt;
    primary.handle.reset(handle);
    return primary;
}

// The size test counts four bytes a pixel: 8192 by 8192 takes exactly 256 MiB and passes, one more
// column does not.
std::optional<QImage> heifThumbnail(std::span<const uint8_t> bytes, const Header& header, int64_t maximumPixelSize) {
    // Checked before anything is decoded; the header's sizes are at most 65,535.
    if (header.width * header.height * 4 > allocationLimitBytes) return std::nullopt;
    const std::optional<HeifPrimary> primary = heifPrimary(bytes);
    if (!primary) return std::nullopt;
    const LibHeif& api = *primary->api;
    heif_image* decoded = nullptr;
    // Interleaved RGBA is the layout that Format_RGBA8888 expects below. The default options let
    // libheif apply the file's rotation and mirroring, so no turn follows here.
    if (api.decodeImage(primary->handle.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr)
            .code != heif_error_Ok)
        return std::nullopt;
    const std::unique_ptr<heif_image, HeifImageDeleter> image(decoded, {&api});
    int stride = 0;
    const uint8_t* plane = api.imageGetPlaneReadonly(image.get(), heif_channel_interleaved, &stride);
    const int width = api.imageGetWidth(image.get(), heif_channel_interleaved);
    const int height = api.imageGetHeight(image.get(), heif_channel_interleaved);
    if (!plane || width < 1 || height < 1) return std::nullopt;
    // A view of the decoder's memory, not a copy. The stride is passed because rows may be padded
    // beyond width times four.
    const QImage view(plane, width, height, stride, QImage::Format_RGBA8888);
    // Scaling to the same size can hand back the view's own memory, which is why the pointers are
    // compared below.
    const QImage scaled = view.scaled(scaledSize(width, height, maximumPixelSize), Qt::IgnoreAspectRatio,
                                      Qt::SmoothTransformation);
    if (scaled.isNull()) return std::nullopt;
    // Detached from the decoder's plane, which is released here.
    return scaled.constBits() == plane ? scaled.copy() : scaled;
}

} // namespace

std::optional<Header> header(std::span<const uint8_t> bytes, MarkdownImageContainer container) {
    if (isHeif(container)) {
        const std::optional<HeifPrimary> primary = heifPrimary(bytes);
        if (!primary) return std::nullopt;
        // libheif reports the size with the file's own rotation and mirroring applied.
        const Header result{primary->api->imageHandleGetWidth(primary->handle.get()),
                            primary->api->imageHandleGetHeight(primary->handle.get()), 1};
        if (result.width < 1 || result.height < 1) return std::nullopt;
        return result;
    }
    const char* format = qtFormat(container);
    if (!format) return std::nullopt;
    Reader source(bytes, format);
    const QSize size = source.reader.size();
    if (size.width() < 1 || size.height() < 1) return std::nullopt;
    // Qt gives the size as stored, before any turn, so the orientation has to travel with it.
    return Header{size.width(), size.height(), exifOrientation(source.reader.transformation())};
}

std::optional<QImage> thumbnail(std::span<const uint8_t> bytes, MarkdownImageContainer container,
                                const Header& header, int64_t maximumPixelSize) {
    if (isHeif(container)) return heifThumbnail(bytes, header, maximumPixelSize);
    const char* format = qtFormat(container);
    if (!format) return std::nullopt;
    Reader source(bytes, format);
    // The scaled size is in stored axes, because Qt scales before it applies the orientation.
    if (maximumPixelSize < std::max(header.width, header.height))
        source.reader.setScaledSize(scaledSize(header.width, header.height, maximumPixelSize));
    source.reader.setAutoTransform(true);
    QImage image = source.reader.read();
    if (image.isNull()) return std::nullopt;
    // Readers that decode whole hand back the full image; bring it to the plan.
    const QSize planned = scaledSize(header.width, header.height, maximumPixelSize);
    const QSize stored = image.size();
    const bool turned = header.orientation >= 5;
    // The image has been turned by now, so the plan's sides may have to swap. Stored as 4000 by
    // 3000 with orientation 6 and a maximum of 1000, it is planned as 1000 by 750 and expected as
    // 750 by 1000.
    const QSize expected = turned ? planned.transposed() : planned;
    if (stored != expected)
        image = image.scaled(expected, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Checked a second time because scaling can run out of memory and give a null image.
    if (image.isNull()) return std::nullopt;
    return image;
}

} // namespace velto::MarkdownImageDecoder
