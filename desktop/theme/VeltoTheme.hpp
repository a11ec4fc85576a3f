#pragma once

#include <array>
#include <cstdint>

#include "desktop/fonts/VeltoFont.hpp"
#include "desktop/theme/VeltoColor.hpp"
#include "editor/theme/VeltoAppearance.hpp"
#include "editor/theme/VeltoRhythm.hpp"
#include "editor/theme/VeltoThemeCacheIdentity.hpp"
#include "editor/theme/VeltoThemeDefinition.hpp"
#include "editor/theme/VeltoThemeName.hpp"
#include "editor/theme/VeltoThemeSnapshot.hpp"
#include "editor/theme/VeltoTypography.hpp"

namespace velto {

// A theme made ready for drawing: its colours as stored, its font names for
// resolution on demand, the text scale (clamped to 0.5...3.0, not a number
// gives 0.5) and the increased-contrast choice, which raises the hairline's
// alpha by 2.25 (capped at 1) and picks the high-contrast muted text.
// Fonts are resolved on every request and not cached here.
struct VeltoTheme {
    static constexpr double minimumTextScale = 0.5;
    static constexpr double maximumTextScale = 3.0;
    static constexpr double contrastHairlineFactor = 2.25;

    VeltoThemeName name = defaultVeltoThemeName;
    VeltoThemeCacheIdentity cacheIdentity;
    VeltoAppearance appearance = VeltoAppearance::dark;
    double textScale = 1;
    bool increasedContrast = false;
    VeltoTypography typography;
    VeltoRhythm rhythm;

    VeltoColor background, surface, elevatedSurface, codeBackground, text, headingText;
    std::array<VeltoColor, 6> headingTints{};
    VeltoColor mutedText, inlineCodeText, hairline, quoteAccent;
    VeltoColor accent, warmAccent, blueAccent, link, selection, danger, success;
    VeltoColor codeKeyword, codeString, codeNumber, codeComment, codeType, codeFunction, codeProperty, codeVariable,
        codeConstant, codeOperator, codeTag, codeAttribute, codeMetadata, codeBuiltin;

    // A built-in theme: its catalogue definition, the identity of its built-in snapshot.
    static VeltoTheme named(VeltoThemeName name, double textScale, bool increasedContrast);
    // Any snapshot, built-in or customer-made: named after its base theme.
    static VeltoTheme fromSnapshot(const VeltoThemeSnapshot& snapshot, double textScale, bool increasedContrast);
    // veltoDark for the dark appearance, veltoLight for the light one.
    static VeltoTheme forAppearance(VeltoAppearance appearance, double textScale, bool increasedContrast);

    static double clampedTextScale(double scale);

    // The tint of a heading level, the level clamped into 1...6.
    VeltoColor headingColor(int64_t level) const;

    // Sizes are points, multiplied by the text scale before any font is made.
    VeltoFont bodyFont(double size) const;
    // bodyBoldName from semibold up; the system font of the weight on failure.
    VeltoFont bodyFont(double size, int weight) const;
    // displayBoldNames from bold up, else displayRegularNames.
    VeltoFont displayFont(double size, int weight) const;
    // monoBoldName from semibold up; the monospaced system font on failure.
    VeltoFont monoFont(double size, int weight = VeltoFontWeight::regular) const;

    friend bool operator==(const VeltoTheme&, const VeltoTheme&) = default;

private:
    static VeltoTheme make(const VeltoThemeDefinition& definition, VeltoThemeName name,
                           VeltoThemeCacheIdentity identity, double textScale, bool increasedContrast);
};

} // namespace velto
