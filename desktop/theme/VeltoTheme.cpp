/*
 * Builds a drawable theme from a definition and answers its heading tints and fonts. The public
 * factories all end in make, which copies the colours and settles what is decided once per theme:
 * the clamped text scale and the contrast variants. The font methods multiply the asked size by
 * that stored scale and go to VeltoFontResolver by name, with a system font as the fallback.
 */
#include "desktop/theme/VeltoTheme.hpp"

#include <algorithm>
#include <cmath>

#include "desktop/fonts/VeltoFontResolver.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"

namespace velto {

double VeltoTheme::clampedTextScale(double scale) {
    // NaN needs its own test: it compares false with everything, so it would slip past the lower
    // bound and std::min would return it.
    if (std::isnan(scale) || scale < minimumTextScale) {
        return minimumTextScale;
    }
    return std::min(scale, maximumTextScale);
}

// Colours are copied one by one, so a colour added to VeltoTheme needs its own line here or it
// keeps its default value.
VeltoTheme VeltoTheme::make(const VeltoThemeDefinition& d, VeltoThemeName name, VeltoThemeCacheIdentity identity,
                            double textScale, bool increasedContrast) {
    VeltoTheme theme;
    theme.background = d.background;
    theme.surface = d.surface;
    theme.elevatedSurface = d.elevatedSurface;
    theme.codeBackground = d.codeBackground;
    theme.text = d.text;
    theme.headingText = d.headingText;
    // Definitions count heading levels from 1 and the array from 0: level 1 lands in slot 0, level
    // 6 in slot 5.
    for (int level = 1; level <= 6; ++level) {
        theme.headingTints[static_cast<std::size_t>(level - 1)] = d.headingTint(level);
    }
    theme.mutedText = increasedContrast ? d.highContrastMutedText : d.mutedText;
    theme.inlineCodeText = d.inlineCodeText;
    theme.hairline = d.hairline;
    if (increasedContrast) {
        // An alpha of 0.2 becomes 0.45, while 0.5 would reach 1.125 and is held at 1.0.
        theme.hairline.alpha = std::min(d.hairline.alpha * contrastHairlineFactor, 1.0);
    }
    theme.quoteAccent = d.quoteAccent;
    theme.accent = d.accent;
    theme.warmAccent = d.warmAccent;
    theme.blueAccent = d.blueAccent;
    theme.link = d.link;
    theme.selection = d.selection;
    theme.danger = d.danger;
    theme.success = d.success;
    theme.codeKeyword = d.codeKeyword;
    theme.codeString = d.codeString;
    theme.codeNumber = d.codeNumber;
    theme.codeComment = d.codeComment;
    theme.codeType = d.codeType;
    theme.codeFunction = d.codeFunction;
    theme.codeProperty = d.codeProperty;
    theme.codeVariable = d.codeVariable;
    theme.codeConstant = d.codeConstant;
    theme.codeOperator = d.codeOperator;
    theme.codeTag = d.codeTag;
    theme.codeAttribute = d.codeAttribute;
    theme.codeMetadata = d.codeMetadata;
    theme.codeBuiltin = d.codeBuiltin;

    theme.textScale = clampedTextScale(textScale);
    theme.increasedContrast = increasedContrast;
    theme.name = name;
    theme.cacheIdentity = std::move(identity);
    theme.appearance = d.appearance;
    theme.typography = d.typography;
    theme.rhythm = d.rhythm;
    return theme;
}

// The identity is built from the name alone; text scale and contrast are separate fields that it
// does not reflect.
VeltoTheme VeltoTheme::named(VeltoThemeName name, double textScale, bool increasedContrast) {
    return make(VeltoThemeCatalog::sharedDefinition(name), name,
                VeltoThemeCacheIdentity{VeltoThemeSnapshot::builtInIdentifier(name), 1}, textScale,
                increasedContrast);
}

VeltoTheme VeltoTheme::fromSnapshot(const VeltoThemeSnapshot& snapshot, double textScale, bool increasedContrast) {
    return make(snapshot.definition, snapshot.baseTheme, snapshot.cacheIdentity(), textScale, increasedContrast);
}

VeltoTheme VeltoTheme::forAppearance(VeltoAppearance appearance, double textScale, bool increasedContrast) {
    return named(appearance == VeltoAppearance::dark ? VeltoThemeName::veltoDark : VeltoThemeName::veltoLight,
                 textScale, increasedContrast);
}

VeltoColor VeltoTheme::headingColor(int64_t level) const {
    // Level 0 gives -1 and is raised to slot 0; level 9 gives 8 and is lowered to slot 5. The
    // clamp comes before the cast, which would turn a negative number into a huge index.
    return headingTints[static_cast<std::size_t>(std::clamp<int64_t>(level - 1, 0, 5))];
}

VeltoFont VeltoTheme::bodyFont(double size) const {
    double scaled = size * textScale;
    // The fallback borrows scaled by reference, so it must run before this method returns.
    return VeltoFontResolver::font(typography.bodyName, scaled,
                                   [&] { return VeltoFontResolver::systemFont(scaled); });
}

VeltoFont VeltoTheme::bodyFont(double size, int weight) const {
    double scaled = size * textScale;
    // The weight only chooses between two names here; its exact value reaches nothing but the
    // system fallback.
    const std::string& name = weight >= VeltoFontWeight::semibold ? typography.bodyBoldName : typography.bodyName;
    return VeltoFontResolver::font(name, scaled, [&] { return VeltoFontResolver::systemFont(scaled, weight); });
}

VeltoFont VeltoTheme::displayFont(double size, int weight) const {
    double scaled = size * textScale;
    // The switch is at bold, not at semibold as for body and mono fonts, and a list of names is
    // passed instead of one.
    const auto& names = weight >= VeltoFontWeight::bold ? typography.displayBoldNames : typography.displayRegularNames;
    return VeltoFontResolver::firstFont(names, scaled, [&] { return VeltoFontResolver::systemFont(scaled, weight); });
}

VeltoFont VeltoTheme::monoFont(double size, int weight) const {
    double scaled = size * textScale;
    const std::string& name = weight >= VeltoFontWeight::semibold ? typography.monoBoldName : typography.monoName;
    return VeltoFontResolver::font(name, scaled,
                                   [&] { return VeltoFontResolver::monospacedSystemFont(scaled, weight); });
}

} // namespace velto
