/*
 * Turns a set of PDF options into a checked page rectangle and content rectangle. `validating`
 * asks `firstBrokenRule` for a message and, when there is none, derives both rectangles from
 * `pageSize` and the margins. The rules run in a fixed order, so a configuration that breaks
 * several reports only the earliest. `make` applies none of these rules; it only brings theme and
 * appearance into agreement.
 */
#include "desktop/export/VeltoPDFConfiguration.hpp"

#include <cmath>
#include <utility>

#include "editor/theme/VeltoThemeCatalog.hpp"

namespace velto {

namespace {

constexpr double maximumPageSide = 2000;
constexpr double minimumMargin = 18;
constexpr double minimumContentSide = 144;
constexpr double minimumImageDPI = 72;
constexpr double maximumImageDPI = 300;
constexpr std::size_t maximumTextBytes = 4096;

bool withinPageSide(double side) { return std::isfinite(side) && side > 0 && side <= maximumPageSide; }
bool validMargin(double margin) { return std::isfinite(margin) && margin >= minimumMargin; }
// Counts bytes, not characters, so multibyte characters use up the limit sooner. An absent text
// passes, as does one of exactly 4096 bytes.
bool tooLong(const std::optional<std::string>& text) { return text && text->size() > maximumTextBytes; }

// The first broken rule's message, or nothing.
std::optional<std::string> firstBrokenRule(const VeltoPDFConfiguration& configuration) {
    const QSizeF page = configuration.pageSize();
    if (!withinPageSide(page.width()) || !withinPageSide(page.height()))
        return "page dimensions must be finite and at most 2,000 points";
    const VeltoPDFMargins& margins = configuration.margins;
    if (!validMargin(margins.top) || !validMargin(margins.leading) || !validMargin(margins.bottom) ||
        !validMargin(margins.trailing))
        return "every margin must be finite and at least 18 points";
    // Letter portrait with the default margins leaves 612 - 63 - 63 = 486 by 792 - 61 - 58 = 673
    // points, which passes.
    if (page.width() - margins.leading - margins.trailing < minimumContentSide ||
        page.height() - margins.top - margins.bottom < minimumContentSide)
        return "margins must leave at least 144 by 144 points for content";
    const double dpi = configuration.imageDPI;
    if (!std::isfinite(dpi) || dpi < minimumImageDPI || dpi > maximumImageDPI)
        return "image DPI must be between 72 and 300";
    if (tooLong(configuration.title)) return "title exceeds the 4 KiB metadata limit";
    if (tooLong(configuration.chrome.header) || tooLong(configuration.chrome.footer))
        return "header or footer exceeds the 4 KiB limit";
    // Because the last page may not precede the first, the cap on the last page bounds the first
    // as well. A range of 3 to 3 is a valid single page.
    if (const auto& range = configuration.pageRange) {
        if (range->firstPage < 1) return "the first page must be at least 1";
        if (range->lastPage < range->firstPage) return "the last page must be greater than or equal to the first page";
        if (range->lastPage > VeltoPDFHardLimits::maximumPages)
            return "page ranges cannot end after page " + std::to_string(VeltoPDFHardLimits::maximumPages);
    }
    return std::nullopt;
}

} // namespace

VeltoPDFConfiguration VeltoPDFConfiguration::make(VeltoPDFConfiguration arguments) {
    if (arguments.themeName) {
        arguments.appearance = VeltoThemeCatalog::sharedDefinition(*arguments.themeName).appearance;
    } else {
        // The name is still empty here, so `resolvedThemeName` chooses by appearance.
        arguments.themeName = arguments.resolvedThemeName();
    }
    return arguments;
}

QSizeF VeltoPDFConfiguration::pageSize() const {
    // An override is returned as given; the orientation does not turn it.
    if (pageSizeOverride) return *pageSizeOverride;
    const QSizeF portrait = portraitSize(paper);
    return orientation == VeltoPDFOrientation::landscape ? portrait.transposed() : portrait;
}

std::expected<VeltoPDFValidatedConfiguration, VeltoPDFExportError>
VeltoPDFValidatedConfiguration::validating(const VeltoPDFConfiguration& configuration) {
    if (auto message = firstBrokenRule(configuration))
        return std::unexpected(VeltoPDFExportError::invalidConfiguration(std::move(*message)));
    const QSizeF page = configuration.pageSize();
    const VeltoPDFMargins& margins = configuration.margins;
    // The y origin is the bottom margin because the rectangle is y-up. Default margins on portrait
    // Letter give origin (63, 58) and size 486 by 673.
    const QRectF content(margins.leading, margins.bottom, page.width() - margins.leading - margins.trailing,
                         page.height() - margins.top - margins.bottom);
    return VeltoPDFValidatedConfiguration{configuration, QRectF(QPointF(0, 0), page), content};
}

} // namespace velto
