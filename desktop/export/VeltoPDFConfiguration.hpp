#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QSizeF>

#include "desktop/text/VeltoRemoteImageAuthorization.hpp"
#include "editor/theme/VeltoAppearance.hpp"
#include "editor/theme/VeltoThemeName.hpp"

namespace velto {

enum class VeltoPDFPaper : uint8_t { letter, a4 };
enum class VeltoPDFOrientation : uint8_t { portrait, landscape };
enum class VeltoPDFColorMode : uint8_t { color, monochrome };

// Page margins in points.
struct VeltoPDFMargins {
    double top = 0;
    double leading = 0;
    double bottom = 0;
    double trailing = 0;

    static constexpr VeltoPDFMargins printDefault() { return {61, 63, 58, 63}; }
    friend bool operator==(const VeltoPDFMargins&, const VeltoPDFMargins&) = default;
};

// Header and footer texts and whether page numbers show.
struct VeltoPDFPageChrome {
    std::optional<std::string> header;
    std::optional<std::string> footer;
    bool showsPageNumbers = false;

    static VeltoPDFPageChrome pageNumbers() { return {std::nullopt, std::nullopt, true}; }
    friend bool operator==(const VeltoPDFPageChrome&, const VeltoPDFPageChrome&) = default;
};

struct VeltoPDFPageRange {
    int64_t first = 1;
    int64_t last = 1;
    friend bool operator==(const VeltoPDFPageRange&, const VeltoPDFPageRange&) = default;
};

// Everything one PDF export is set with. No theme name means the light
// product theme for the light appearance and the dark one for the dark.
struct VeltoPDFConfiguration {
    VeltoPDFPaper paper = VeltoPDFPaper::letter;
    VeltoPDFOrientation orientation = VeltoPDFOrientation::portrait;
    VeltoPDFMargins margins = VeltoPDFMargins::printDefault();
    VeltoAppearance appearance = VeltoAppearance::light;
    std::optional<VeltoThemeName> themeName;
    VeltoPDFColorMode colorMode = VeltoPDFColorMode::color;
    VeltoPDFPageChrome chrome = VeltoPDFPageChrome::pageNumbers();
    std::optional<std::string> title;
    std::optional<std::string> documentURL;
    std::optional<VeltoPDFPageRange> pageRange;
    double imageDPI = 216;
    VeltoRemoteImageAuthorization remoteImageAuthorization = VeltoRemoteImageAuthorization::withheld;
    std::optional<QSizeF> pageSizeOverride;

    // The theme the pages are set in.
    VeltoThemeName resolvedThemeName() const {
        if (themeName) return *themeName;
        return appearance == VeltoAppearance::dark ? VeltoThemeName::veltoDark : VeltoThemeName::veltoLight;
    }
    friend bool operator==(const VeltoPDFConfiguration&, const VeltoPDFConfiguration&) = default;
};

} // namespace velto
