#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/theme/VeltoAppearance.hpp"
#include "editor/theme/VeltoRhythm.hpp"
#include "editor/theme/VeltoThemeColorToken.hpp"
#include "editor/theme/VeltoTypography.hpp"

namespace velto {

// A role name of the code palette with its colour.
struct VeltoCodePaletteEntry {
    std::string_view role;
    VeltoThemeColorToken color;

    friend bool operator==(const VeltoCodePaletteEntry&, const VeltoCodePaletteEntry&) = default;
};

// A whole theme: appearance, faces and sizes, 33 colour roles, optional
// heading tints and the rhythm. Plain data; nothing checks the ranges.
// Definitions are not hashed: caches key themes by VeltoThemeCacheIdentity.
struct VeltoThemeDefinition {
    VeltoAppearance appearance = VeltoAppearance::dark;
    VeltoTypography typography;

    VeltoThemeColorToken background;
    VeltoThemeColorToken surface;
    VeltoThemeColorToken elevatedSurface;
    VeltoThemeColorToken codeBackground;
    VeltoThemeColorToken text;
    VeltoThemeColorToken headingText; // also every level's tint when there are none
    VeltoThemeColorToken mutedText;
    VeltoThemeColorToken highContrastMutedText;
    VeltoThemeColorToken inlineCodeText;
    VeltoThemeColorToken hairline;
    VeltoThemeColorToken quoteAccent;
    VeltoThemeColorToken pdfQuoteAccent;
    VeltoThemeColorToken accent;
    VeltoThemeColorToken warmAccent;
    VeltoThemeColorToken blueAccent;
    VeltoThemeColorToken link;
    VeltoThemeColorToken selection;
    VeltoThemeColorToken danger;
    VeltoThemeColorToken success;
    VeltoThemeColorToken codeKeyword;
    VeltoThemeColorToken codeString;
    VeltoThemeColorToken codeNumber;
    VeltoThemeColorToken codeComment;
    VeltoThemeColorToken codeType;
    VeltoThemeColorToken codeFunction;
    VeltoThemeColorToken codeProperty;
    VeltoThemeColorToken codeVariable;
    VeltoThemeColorToken codeConstant;
    VeltoThemeColorToken codeOperator;
    VeltoThemeColorToken codeTag;
    VeltoThemeColorToken codeAttribute;
    VeltoThemeColorToken codeMetadata;
    VeltoThemeColorToken codeBuiltin;

    // One tint per heading level from level 1; absent unless given.
    std::optional<std::vector<VeltoThemeColorToken>> headingTints;
    VeltoRhythm rhythm = VeltoRhythm::standard;

    // The tint of a heading level (1 for the top level): headingText when
    // there are no tints, else the tint at level − 1 clamped into the list.
    VeltoThemeColorToken headingTint(int64_t level) const;

    // The fourteen code colours by role name, in palette order; built afresh
    // on every call.
    std::vector<VeltoCodePaletteEntry> codePalette() const;

    // Pairs of palette roles whose colours coincide in the Darcula scheme.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 2>
        darculaCodePaletteSharedSlots{{{"property", "constant"}, {"variable", "operator"}}};

    friend bool operator==(const VeltoThemeDefinition&, const VeltoThemeDefinition&) = default;
};

} // namespace velto
