#include "desktop/images/MarkdownBase64.hpp"
#include "desktop/images/MarkdownImageLoader.hpp"

#include <QByteArray>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velto::MarkdownImageLoader {

namespace {

constexpr std::string_view unreadableText = "The static SVG decoder could not rasterize this image.";
constexpr std::string_view tooLargeText = "The static SVG exceeds the decoded-pixel limit.";
constexpr std::string_view noBitmapText = "The static SVG decoder could not allocate a bitmap.";
constexpr std::string_view noContextText = "The static SVG decoder could not allocate a context.";
constexpr std::string_view noPixelsText = "The static SVG decoder produced no pixels.";
constexpr double maximumSide = 65535;

MarkdownImagePreparationResult failure(std::string_view text) { return MarkdownImageFailure{std::string(text)}; }

bool positiveFinite(double value) { return std::isfinite(value) && value > 0; }

// A "data:" URI whose Base64 payload is a PNG, JPEG or GIF image.
bool isEmbeddedRaster(QStringView reference) {
    if (!reference.startsWith(u"data:", Qt::CaseInsensitive)) return false;
    const qsizetype comma = reference.indexOf(u',');
    if (comma < 0 || !reference.first(comma).endsWith(u";base64", Qt::CaseInsensitive)) return false;
    const QByteArray payload = reference.sliced(comma + 1).toLatin1();
    const std::optional<std::vector<uint8_t>> bytes =
        MarkdownBase64::decoded(std::string_view(payload.constData(), static_cast<std::size_t>(payload.size())));
    if (!bytes) return false;
    const std::optional<MarkdownImageContainer> container = sniffedRasterContainer(*bytes);
    return container == MarkdownImageContainer::png || container == MarkdownImageContainer::jpeg ||
           container == MarkdownImageContainer::gif;
}

// Whether a width or height attribute states an empty or negative length,
// which the renderer would replace by a size of its own.
bool statesNoLength(const QXmlStreamAttributes& attributes, const QString& name) {
    if (!attributes.hasAttribute(name)) return false;
    QString value = attributes.value(name).toString().trimmed();
    while (!value.isEmpty() && (value.back().isLetter() || value.back() == u'%')) value.chop(1);
    bool isNumber = false;
    const double length = value.toDouble(&isNumber);
    return isNumber && !(length > 0);
}

// Whether the document is well-formed XML, its root states no empty size, and
// its references stay inside it:
// every href (a hyperlink's aside, which the renderer never follows) names a
// fragment or an embedded PNG, JPEG or GIF image. The renderer would load any
// other target itself, from the user's files or another document.
bool isStaticDocument(const QByteArray& document) {
    QXmlStreamReader reader(document);
    bool isRoot = true;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) continue;
        if (isRoot && (statesNoLength(reader.attributes(), QStringLiteral("width")) || statesNoLength(reader.attributes(), QStringLiteral("height"))))
            return false;
        isRoot = false;
        if (reader.name() == u"a") continue;
        for (const QXmlStreamAttribute& attribute : reader.attributes()) {
            if (attribute.name() != u"href") continue;
            const QString reference = attribute.value().toString().trimmed();
            if (!reference.startsWith(u'#') && !isEmbeddedRaster(reference)) return false;
        }
    }
    return !reader.hasError();
}

} // namespace

MarkdownImagePreparationResult rasterizeSVG(std::span<const uint8_t> bytes, const Limits& limits) {
    // Text in a document needs the font database, which exists only with a GUI
    // application; without one the renderer would abort the process.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return failure(unreadableText);
    const QByteArray document(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    if (!isStaticDocument(document)) return failure(unreadableText);
    QSvgRenderer renderer(document);
    if (!renderer.isValid()) return failure(unreadableText);
    const QSize intrinsic = renderer.defaultSize();
    const double width = intrinsic.width();
    const double height = intrinsic.height();
    const auto sourcePixels = static_cast<double>(limits.maximumSourcePixels);
    if (!positiveFinite(width) || !positiveFinite(height) || width > maximumSide || height > maximumSide ||
        width > sourcePixels || height > sourcePixels || width * height > sourcePixels ||
        limits.maximumDecodedPixels < 1 || !positiveFinite(limits.maximumPointWidth) ||
        !positiveFinite(limits.backingScale))
        return failure(unreadableText);

    const auto decodedPixels = static_cast<double>(limits.maximumDecodedPixels);
    const double scale = std::min({1.0, limits.maximumPointWidth / width,
                                   std::sqrt(decodedPixels / (width * height)) / limits.backingScale});
    const double pointWidth = std::max(std::floor(width * scale), 1.0);
    const double pointHeight = std::max(std::floor(height * scale), 1.0);
    const double pixelWidth = std::max(std::floor(pointWidth * limits.backingScale), 1.0);
    double pixelHeight = std::floor(pointHeight * limits.backingScale);
    if (pixelHeight >= 1) {
        if (pixelHeight > decodedPixels || pixelWidth > decodedPixels || pixelWidth * pixelHeight > decodedPixels)
            return failure(tooLargeText);
    } else {
        pixelHeight = 1;
        if (pixelWidth > decodedPixels) return failure(tooLargeText);
    }
    constexpr auto largestSide = static_cast<double>(std::numeric_limits<int>::max());
    if (pixelWidth > largestSide || pixelHeight > largestSide) return failure(noBitmapText);

    QImage bitmap(static_cast<int>(pixelWidth), static_cast<int>(pixelHeight), QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull()) return failure(noBitmapText);
    bitmap.fill(Qt::transparent);
    {
        QPainter painter;
        if (!painter.begin(&bitmap)) return failure(noContextText);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        renderer.render(&painter, QRectF(0, 0, pixelWidth, pixelHeight));
    }
    if (bitmap.isNull()) return failure(noPixelsText);
    return MarkdownPreparedImage{std::move(bitmap), QSizeF(width, height), QSizeF(pointWidth, pointHeight)};
}

} // namespace velto::MarkdownImageLoader
