/*
 * Turns an image source from a document into a bitmap with its display size, a remote reference
 * left to the caller, or a failure text. prepare picks the path: http and https come back
 * unloaded, data URLs are decoded in place, and the rest is read as a local file. SVG data URLs go
 * straight to rasterizeSVG; the other bytes go through prepareEncoded, which checks format,
 * dimensions and geometry, in that order, before it decodes raster pixels. load wraps what prepare
 * gives in an image that can be drawn.
 */
#include "desktop/images/MarkdownImageLoader.hpp"

#include "desktop/images/MarkdownBase64.hpp"
#include "desktop/images/MarkdownImageDecoder.hpp"
#include "editor/clipboard/URIReference.hpp"
#include "editor/images/MarkdownImageGeometryPlanner.hpp"
#include "editor/images/MarkdownPercentDecoding.hpp"
#include "markdown/base/Utf8.hpp"

#include <algorithm>
#include <cctype>

namespace velto::MarkdownImageLoader {

namespace {

// Counts decoded bytes and applies to data URLs alone, where the lower of this and the caller's
// limit holds.
constexpr int64_t maximumDataBytes = int64_t{8} << 20;
// Also keeps the decoder's product of width, height and four well inside 64 bits.
constexpr int64_t maximumSide = 65535;
constexpr std::size_t svgSniffBytes = 512;

constexpr std::string_view malformedDataText = "Data image exceeds its encoded-size limit or is malformed.";

MarkdownImageFailure failure(std::string_view text) { return MarkdownImageFailure{std::string(text)}; }

std::string asciiLowercased(std::string_view text) {
    std::string result(text);
    // The unsigned char parameter matters: tolower is undefined for the negative values that bytes
    // above 127 have where char is signed.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// Whether the start of the bytes, read as UTF-8, holds an SVG start tag.
bool looksLikeSVG(std::span<const uint8_t> bytes) {
    const std::string_view head(reinterpret_cast<const char*>(bytes.data()), std::min(bytes.size(), svgSniffBytes));
    // The UTF-8 test keeps out binary data that happens to contain these letters. A tag beyond the
    // first 512 bytes goes unseen.
    return Utf8::isValid(head) && asciiLowercased(head).find("<svg") != std::string::npos;
}

// Compares exactly, so the type must already be lowercase, as prepareDataURL makes it.
bool mediaTypeNames(std::string_view mediaType, MarkdownImageContainer container) {
    return (mediaType == "image/png" && container == MarkdownImageContainer::png) ||
           (mediaType == "image/jpeg" && container == MarkdownImageContainer::jpeg) ||
           (mediaType == "image/gif" && container == MarkdownImageContainer::gif);
}

// Moves the image or the failure out, so the argument is spent afterwards.
MarkdownImagePreparationResult withoutContainer(MarkdownEncodedImagePreparationResult&& result) {
    if (auto* prepared = std::get_if<MarkdownPreparedEncodedImage>(&result)) return std::move(prepared->image);
    return std::get<MarkdownImageFailure>(std::move(result));
}

// The payload's bytes, at most `limit`; absent when malformed or too long.
std::optional<std::vector<uint8_t>> dataPayload(std::string_view payload, bool isBase64, int64_t limit) {
    std::optional<std::vector<uint8_t>> bytes;
    if (isBase64) {
        // The longest padded text for the limit, tested before decoding so that an oversized
        // payload costs no memory. A limit of 4 bytes allows 8 characters, which can hold 6 bytes,
        // hence the second test on the decoded size.
        const uint64_t longest = limit >= 1 ? 4 * ((static_cast<uint64_t>(limit) + 2) / 3) : 0;
        if (payload.size() > longest) return std::nullopt;
        bytes = MarkdownBase64::decoded(payload);
    } else if (const std::optional<std::string> text = MarkdownPercentDecoding::decoded(payload)) {
        bytes.emplace(text->begin(), text->end());
    }
    // A negative limit counts as zero, which lets just an empty payload through.
    if (!bytes || static_cast<int64_t>(bytes->size()) > std::max<int64_t>(limit, 0)) return std::nullopt;
    return bytes;
}

MarkdownImagePreparationResult prepareDataURL(std::string_view source, const Limits& limits) {
    const std::size_t comma = source.find(',');
    if (comma == std::string_view::npos) return failure("Malformed data image.");
    const std::string_view header = source.substr(0, comma);
    const std::string_view payload = source.substr(comma + 1);
    // Skips "data:". prepare has matched "data:image/", which holds no comma, so the header is
    // long enough for this.
    const std::string_view afterScheme = header.substr(5);
    // The type ends at the first semicolon and further parameters are ignored:
    // image/png;charset=x;base64 gives image/png.
    const std::string mediaType = asciiLowercased(afterScheme.substr(0, afterScheme.find(';')));
    const bool isBase64 = header.ends_with(";base64");
    const int64_t limit = std::min(limits.maximumEncodedBytes, maximumDataBytes);
    // SVG may come percent-encoded or as Base64; the raster types below must be Base64.
    if (mediaType == "image/svg+xml") {
        const std::optional<std::vector<uint8_t>> bytes = dataPayload(payload, isBase64, limit);
        if (!bytes) return failure(malformedDataText);
        return rasterizeSVG(*bytes, limits);
    }
    if ((mediaType != "image/png" && mediaType != "image/jpeg" && mediaType != "image/gif") || !isBase64)
        return failure(malformedDataText);
    const std::optional<std::vector<uint8_t>> bytes = dataPayload(payload, true, limit);
    if (!bytes) return failure(malformedDataText);
    // Passing the media type switches off the SVG sniff and makes the bytes' signature answer for
    // the declared type.
    return withoutContainer(prepareEncoded(*bytes, mediaType, limits));
}

} // namespace

MarkdownEncodedImagePreparationResult prepareEncoded(std::span<const uint8_t> bytes,
                                                     const std::optional<std::string>& mediaType,
                                                     const Limits& limits) {
    // SVG is text without a signature, so it is looked for before the container sniff would refuse
    // it. With a declared media type this is skipped, and SVG text labelled as PNG fails instead
    // of being drawn.
    if (!mediaType && looksLikeSVG(bytes)) {
        MarkdownImagePreparationResult svg = rasterizeSVG(bytes, limits);
        if (auto* image = std::get_if<MarkdownPreparedImage>(&svg))
            return MarkdownPreparedEncodedImage{std::move(*image), MarkdownImageContainer::svg};
        return std::get<MarkdownImageFailure>(std::move(svg));
    }
    if (bytes.empty()) return failure("Image data is not a supported image format.");
    const std::optional<MarkdownImageContainer> container = sniffedRasterContainer(bytes);
    if (!container) return failure("Image container is outside Velto's PNG/JPEG/GIF/TIFF/HEIC/WebP allowlist.");
    if (mediaType && !mediaTypeNames(*mediaType, *container))
        return failure("Data image MIME type does not match the decoded image container.");
    // Reads the dimensions without the pixels, so the limits below apply before memory is taken
    // for a decode.
    const std::optional<MarkdownImageDecoder::Header> header = MarkdownImageDecoder::header(bytes, *container);
    if (!header) return failure("Image dimensions are unavailable.");
    // Dividing avoids a product that could overflow. With a limit of 100, 30 by 4 fails because 30
    // exceeds 100 / 4 = 25, while 25 by 4 passes. The decoder returns no header with a height
    // below 1, so there is no division by zero.
    if (header->width > maximumSide || header->height > maximumSide || header->width > limits.maximumSourcePixels ||
        header->height > limits.maximumSourcePixels || header->width > limits.maximumSourcePixels / header->height)
        return failure("Image metadata exceeds the " + std::to_string(limits.maximumSourcePixels) +
                       "-source-pixel limit.");
    const std::optional<MarkdownImageGeometry> plan = MarkdownImageGeometryPlanner::plan(
        header->width, header->height, header->orientation, limits.maximumDecodedPixels, limits.maximumPointWidth,
        limits.backingScale);
    if (!plan) return failure("Image orientation or decode geometry is invalid.");
    // The plan's longest side caps the decode; the decoder does not enlarge an image that is
    // already smaller.
    std::optional<QImage> thumbnail =
        MarkdownImageDecoder::thumbnail(bytes, *container, *header, plan->thumbnailMaximumPixelSize);
    if (!thumbnail) return failure("Image decoder could not create a bounded thumbnail.");
    // Worked out from the oriented source size, not from the thumbnail's pixels, so a reduced
    // decode does not shrink the picture as displayed.
    const std::optional<MarkdownImagePointSize> pointSize = MarkdownImageGeometryPlanner::displayPointSize(
        plan->orientedPixelWidth, plan->orientedPixelHeight, limits.maximumPointWidth, 1.0);
    if (!pointSize) return failure("Decoded image geometry is invalid.");
    return MarkdownPreparedEncodedImage{
        MarkdownPreparedImage{std::move(*thumbnail),
                              QSizeF(static_cast<double>(plan->orientedPixelWidth),
                                     static_cast<double>(plan->orientedPixelHeight)),
                              QSizeF(pointSize->width, pointSize->height)},
        *container};
}

bool namesRemoteImage(std::string_view source) {
    const std::optional<URIReference> uri = URIReference::parse(source);
    if (!uri || !uri->scheme) return false;
    // Schemes ignore case, so HTTPS: is remote as well.
    const std::string scheme = asciiLowercased(*uri->scheme);
    return scheme == "http" || scheme == "https";
}

MarkdownImagePreparationResult prepare(std::string_view source, const std::optional<std::string>& documentURL,
                                       const Limits& limits) {
    if (source.empty()) return failure("Image source is empty.");
    // Tested before the local read, so a web address is not tried as a file path.
    if (namesRemoteImage(source)) return MarkdownImageRemote{std::string(source)};
    if (source.starts_with("data:image/")) return prepareDataURL(source, limits);
    const LocalReadResult bytes = readLocal(source, documentURL, limits.maximumEncodedBytes);
    if (!bytes) return failure(bytes.error());
    return withoutContainer(prepareEncoded(*bytes, std::nullopt, limits));
}

MarkdownImageLoadResult load(std::string_view source, const std::optional<std::string>& documentURL,
                             const Limits& limits) {
    // A remote reference or a failure passes through as it is; a finished bitmap alone gets
    // wrapped.
    MarkdownImagePreparationResult prepared = prepare(source, documentURL, limits);
    if (auto* image = std::get_if<MarkdownPreparedImage>(&prepared)) {
        // Sized by the point size itself: one pixel ratio need not fit both sides exactly.
        auto shown = std::make_shared<const VeltoImage>(image->pointSize, std::move(image->bitmap),
                                                        VeltoImage::Drawing{}, std::string());
        return MarkdownLoadedImage{std::move(shown), image->originalPixelSize};
    }
    if (auto* remote = std::get_if<MarkdownImageRemote>(&prepared)) return std::move(*remote);
    // The other two outcomes have returned by now, and std::get would throw if one were still
    // held.
    return std::get<MarkdownImageFailure>(std::move(prepared));
}

} // namespace velto::MarkdownImageLoader
