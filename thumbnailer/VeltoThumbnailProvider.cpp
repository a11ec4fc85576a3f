/*
 * Turns one request into a drawn image, either a page or a card. The provider bounds the size,
 * resolves the theme from the environment, picks the mode from those two, and only then opens the
 * file and draws. A failed open or drawing comes back as a VeltoMacThumbnailFailure. The reply
 * carries the mapped document along with the image.
 */
#include "thumbnailer/VeltoThumbnailProvider.hpp"

#include <QPainter>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "desktop/appearance/SystemAppearance.hpp"
#include "desktop/previews/VeltoMacQuickLook.hpp"
#include "desktop/previews/VeltoMacThumbnailBitmap.hpp"
#include "desktop/previews/VeltoMacThumbnailCard.hpp"
#include "desktop/previews/VeltoMacThumbnailPage.hpp"
#include "desktop/theme/VeltoTheme.hpp"
#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/source/MappedMarkdownSource.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"

namespace velto {

// The threshold is warning, so the info line written for a request is off unless logging rules
// enable it, and qCInfo then skips building its text.
Q_LOGGING_CATEGORY(veltoThumbnailLog, "com.tessarwick.velto.thumbnail", QtWarningMsg)

namespace {

// The name of the read-only copy GNOME's thumbnailer sandbox passes as input.
constexpr std::string_view sandboxCopyName = "gnome-desktop-file-to-thumbnail.md";

// Drops the fraction toward zero: 799.9 gives "799". The clamp keeps the value inside the range of
// long long, which ends near 9.22e18; converting a larger double would be undefined.
std::string wholePoints(double value) {
    if (!std::isfinite(value)) return "0";
    return std::to_string(static_cast<long long>(std::trunc(std::clamp(value, -9.0e18, 9.0e18))));
}

// Takes its own reference to the mapping, so the caller can still pass the same document on in its
// reply. The content is worked out in full before the bitmap is made; the painter callback only
// draws it.
std::expected<QImage, VeltoMacThumbnailFailure> drawCard(std::shared_ptr<const VeltoMappedDocument> mapping,
                                                         const std::string& path, QSizeF size, double scale,
                                                         const VeltoThemeSnapshot& snapshot) {
    const MappedMarkdownSource source(std::move(mapping));
    const ContainerEngine engine(FeatureRegistry::registeredFeatures());
    const VeltoMacThumbnailCardContent content = VeltoMacThumbnailCard::content(
        source, engine, VeltoThumbnailProvider::fallbackTitle(path), VeltoMacQuickLook::maximumInspectedPrefixBytes);
    const VeltoTheme theme = VeltoTheme::fromSnapshot(snapshot, 1.0, false);
    auto image = VeltoMacThumbnailBitmap::drawn(
        size, scale, scale, [&](QPainter& painter) { VeltoMacThumbnailCard::draw(content, size, theme, painter); });
    if (!image) return std::unexpected(VeltoMacThumbnailFailure{image.error()});
    return std::move(*image);
}

} // namespace

// Both entries are functions, not values: they are asked again for each request, so a changed
// theme applies to the next thumbnail.
VeltoThumbnailProvider::Environment VeltoThumbnailProvider::standard() {
    return {[] { return VeltoMacAppearancePreferences::sharedSelection(); },
            [] { return SystemAppearance::shared().effectiveAppearance(); }};
}

VeltoThumbnailProvider::VeltoThumbnailProvider(Environment environment) : environment_(std::move(environment)) {}

// For 256 × 256 at scale 2 in card mode the text is "256×256 @2.000000 → card".
std::string VeltoThumbnailProvider::logMessage(QSizeF maximumSize, double scale, VeltoThumbnailMode mode) {
    // The largest double has 309 digits before the point; with a sign, the point and six decimals
    // that makes 317 characters, which fit.
    char digits[400];
    const auto written = std::to_chars(digits, digits + sizeof digits, scale, std::chars_format::fixed, 6);
    const std::string scaleText = written.ec == std::errc() ? std::string(digits, written.ptr) : "nan";
    return wholePoints(maximumSize.width()) + "\u00d7" + wholePoints(maximumSize.height()) + " @" + scaleText +
           " \u2192 " + (mode == VeltoThumbnailMode::page ? "page" : "card");
}

std::string VeltoThumbnailProvider::fallbackTitle(std::string_view fileSystemPath) {
    const std::size_t slash = fileSystemPath.rfind('/');
    std::string_view name = slash == std::string_view::npos ? fileSystemPath : fileSystemPath.substr(slash + 1);
    if (name == sandboxCopyName) return std::string(VeltoMacThumbnailCard::fallbackExcerpt);
    const std::size_t dot = name.rfind('.');
    // A dot at either end does not start an extension: "a.b.md" becomes "a.b", while ".md" and
    // "note." stay whole.
    if (dot != std::string_view::npos && dot > 0 && dot + 1 < name.size()) name = name.substr(0, dot);
    return std::string(name);
}

std::expected<VeltoThumbnailReply, VeltoMacThumbnailFailure>
VeltoThumbnailProvider::provideThumbnail(const VeltoThumbnailRequest& request) const {
    // The mode and the drawing use this bounded size, and the reply reports it; the log line alone
    // shows the size as requested.
    const QSizeF size = VeltoMacThumbnailCard::boundedSize(request.maximumSize);
    const double scale = request.scale;
    const VeltoMacAppearancePreferences::Selection selection = environment_.selection();
    // The system appearance decides nothing for a selection that does not follow it.
    const VeltoAppearance appearance =
        selection.followsSystemAppearance ? environment_.appearance() : VeltoAppearance::light;
    const VeltoThemeSnapshot snapshot = VeltoMacAppearancePreferences::resolvedThemeSnapshot(selection, appearance);
    // Depends on size and theme alone, so the mode is known, and logged, even when the file then
    // cannot be opened.
    const VeltoThumbnailMode mode =
        VeltoMacThumbnailPage::suits(size, snapshot) ? VeltoThumbnailMode::page : VeltoThumbnailMode::card;
    qCInfo(veltoThumbnailLog).noquote() << QString::fromStdString(logMessage(request.maximumSize, scale, mode));

    auto mapping = VeltoMappedDocument::open(request.fileSystemPath, std::numeric_limits<int64_t>::max());
    if (!mapping) return std::unexpected(VeltoMacThumbnailFailure{VeltoMacQuickLookError{mapping.error()}});
    // Shared so that drawing and reply use one mapping; it is moved into the reply only after the
    // image is finished.
    std::shared_ptr<const VeltoMappedDocument> source = std::move(*mapping);
    auto image = mode == VeltoThumbnailMode::page
                     ? VeltoMacThumbnailPage::image(source, request.fileSystemPath, size, scale, snapshot)
                     : drawCard(source, request.fileSystemPath, size, scale, snapshot);
    if (!image) return std::unexpected(image.error());
    return VeltoThumbnailReply{mode, size, std::move(*image), std::move(source)};
}

} // namespace velto
