#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <QRectF>
#include <QSizeF>

#include "desktop/export/VeltoPDFExportError.hpp"
#include "desktop/images/VeltoRemoteImageAuthorization.hpp"
#include "editor/theme/VeltoAppearance.hpp"
#include "editor/theme/VeltoThemeName.hpp"

namespace velto {

enum class VeltoPDFPaper : uint8_t { letter, a4 };
enum class VeltoPDFOrientation : uint8_t { portrait, landscape };
enum class VeltoPDFColorMode : uint8_t { color, monochrome };

inline constexpr std::array<VeltoPDFPaper, 2> allVeltoPDFPapers{VeltoPDFPaper::letter, VeltoPDFPaper::a4};
inline constexpr std::array<VeltoPDFOrientation, 2> allVeltoPDFOrientations{VeltoPDFOrientation::portrait,
                                                                            VeltoPDFOrientation::landscape};
inline constexpr std::array<VeltoPDFColorMode, 2> allVeltoPDFColorModes{VeltoPDFColorMode::color,
                                                                        VeltoPDFColorMode::monochrome};

constexpr std::string_view rawValue(VeltoPDFPaper paper) { return paper == VeltoPDFPaper::a4 ? "a4" : "letter"; }
constexpr std::string_view rawValue(VeltoPDFOrientation orientation) {
    return orientation == VeltoPDFOrientation::landscape ? "landscape" : "portrait";
}
constexpr std::string_view rawValue(VeltoPDFColorMode mode) {
    return mode == VeltoPDFColorMode::monochrome ? "monochrome" : "color";
}

// The portrait size in points. The A4 figures are the exact decimals every
// A4 page box is made from, not a millimetre conversion.
inline QSizeF portraitSize(VeltoPDFPaper paper) {
    return paper == VeltoPDFPaper::a4 ? QSizeF(595.275590551, 841.88976378) : QSizeF(612.0, 792.0);
}

// Page margins in points; leading and trailing are left and right.
struct VeltoPDFMargins {
    double top = 0;
    double leading = 0;
    double bottom = 0;
    double trailing = 0;

    static constexpr VeltoPDFMargins all(double margin) { return {margin, margin, margin, margin}; }
    static constexpr VeltoPDFMargins printDefault() { return {61, 63, 58, 63}; }
    friend bool operator==(const VeltoPDFMargins&, const VeltoPDFMargins&) = default;
};

// Header and footer texts and whether the page number shows.
struct VeltoPDFPageChrome {
    std::optional<std::string> header = std::nullopt;
    std::optional<std::string> footer = std::nullopt;
    bool showsPageNumber = false;

    static VeltoPDFPageChrome pageNumbers() { return {std::nullopt, std::nullopt, true}; }
    static VeltoPDFPageChrome none() { return {std::nullopt, std::nullopt, false}; }
    friend bool operator==(const VeltoPDFPageChrome&, const VeltoPDFPageChrome&) = default;
};

// An inclusive range of 1-based page numbers.
struct VeltoPDFPageRange {
    int64_t firstPage = 1;
    int64_t lastPage = 1;

    constexpr bool contains(int64_t page) const { return firstPage <= page && page <= lastPage; }
    friend bool operator==(const VeltoPDFPageRange&, const VeltoPDFPageRange&) = default;
};

// The bounds callers may rely on.
namespace VeltoPDFLimits {
inline constexpr int64_t maximumPages = 10000;
inline constexpr uint64_t maximumOutputBytes = 1073741824;
} // namespace VeltoPDFLimits

// The same bounds as the paginator and the exporter enforce them.
namespace VeltoPDFHardLimits {
inline constexpr int64_t maximumPages = VeltoPDFLimits::maximumPages;
inline constexpr uint64_t maximumOutputBytes = VeltoPDFLimits::maximumOutputBytes;
} // namespace VeltoPDFHardLimits

// Everything one PDF export is set with. Build it with `make`, which ties
// the appearance to the theme; a value built directly with no theme name
// resolves it from the appearance.
struct VeltoPDFConfiguration {
    VeltoPDFPaper paper = VeltoPDFPaper::letter;
    VeltoPDFOrientation orientation = VeltoPDFOrientation::portrait;
    VeltoPDFMargins margins = VeltoPDFMargins::printDefault();
    VeltoAppearance appearance = VeltoAppearance::light;
    std::optional<VeltoThemeName> themeName = std::nullopt;
    VeltoPDFColorMode colorMode = VeltoPDFColorMode::color;
    VeltoPDFPageChrome chrome = VeltoPDFPageChrome::pageNumbers();
    std::optional<std::string> title = std::nullopt;
    std::optional<std::string> documentURL = std::nullopt;
    std::optional<VeltoPDFPageRange> pageRange = std::nullopt;
    double imageDPI = 216;
    VeltoRemoteImageAuthorization remoteImageAuthorization = VeltoRemoteImageAuthorization::withheld;
    std::optional<QSizeF> pageSizeOverride = std::nullopt;

    // Stores `arguments` as given except for theme and appearance: a theme
    // name sets the appearance to that theme's own; without one the
    // appearance picks the light or dark product theme.
    static VeltoPDFConfiguration make(VeltoPDFConfiguration arguments);

    // The override when given, else the paper turned to the orientation.
    QSizeF pageSize() const;

    // The theme the pages are set in.
    VeltoThemeName resolvedThemeName() const {
        if (themeName) return *themeName;
        return appearance == VeltoAppearance::dark ? VeltoThemeName::veltoDark : VeltoThemeName::veltoLight;
    }
    friend bool operator==(const VeltoPDFConfiguration&, const VeltoPDFConfiguration&) = default;
};

// A configuration that passed every rule, with its page and content
// rectangles in points. Both rectangles are y-up: the content rectangle's
// origin is its lower-left corner (leading margin, bottom margin).
struct VeltoPDFValidatedConfiguration {
    VeltoPDFConfiguration source;
    QRectF pageRect;
    QRectF contentRect;

    // The first rule `configuration` breaks as `invalidConfiguration`.
    static std::expected<VeltoPDFValidatedConfiguration, VeltoPDFExportError>
    validating(const VeltoPDFConfiguration& configuration);
};

} // namespace velto
