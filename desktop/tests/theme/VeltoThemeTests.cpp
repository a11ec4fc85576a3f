/*
 * Checks how a theme definition, a text scale and a contrast flag turn into a theme with colours,
 * fonts, a name and a cache identity. definitionWith supplies a definition based on the built-in
 * light theme, customer wraps it in a snapshot like that of a user's own theme, and
 * VeltoTheme::fromSnapshot makes the theme under test. The named and forAppearance initialisers
 * start from built-in themes, and one test requires named to agree with fromSnapshot. Faces are
 * compared by PostScript name, so the font tests depend on the fonts installed for them.
 */
#include "desktop/theme/VeltoTheme.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "desktop/fonts/VeltoFontResolver.hpp"

#include "editor/theme/VeltoThemeCatalog.hpp"

namespace velto {
namespace {

// Gives headingText a known colour, which HeadingTints expects to find in the tints when the list
// is nullopt.
VeltoThemeDefinition definitionWith(std::optional<std::vector<VeltoThemeColorToken>> tints) {
    VeltoThemeDefinition definition = VeltoThemeCatalog::definition(VeltoThemeName::veltoLight);
    definition.headingText = VeltoThemeColorToken{0.1, 0.2, 0.3, 1};
    definition.headingTints = std::move(tints);
    return definition;
}

// The default base differs from the theme the definition was taken from, so a test can tell that a
// theme's name follows the base. The identifier and the 7 come back as the cache identity.
VeltoThemeSnapshot customer(VeltoThemeDefinition definition, VeltoThemeName base = VeltoThemeName::githubLight) {
    return VeltoThemeSnapshot{"123E4567-E89B-12D3-A456-426614174000", 7, "Mine", base, std::move(definition)};
}

TEST(VeltoTheme, TextScaleIsClamped) {
    struct Case {
        double requested;
        double scale;
    };
    // NaN compares false with any bound, so an ordinary clamp would let it through; the expected
    // result is the lower bound. The infinities go to the bound on their own side.
    const Case cases[] = {{0.2, 0.5}, {5, 3.0}, {std::nan(""), 0.5}, {1.5, 1.5}, {0.5, 0.5}, {3.0, 3.0},
                          {-INFINITY, 0.5}, {INFINITY, 3.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        EXPECT_EQ(VeltoTheme::named(VeltoThemeName::veltoDark, c.requested, false).textScale, c.scale);
    }
}

TEST(VeltoTheme, IncreasedContrastRaisesOnlyTheHairlineAndMutedText) {
    struct Case {
        double alpha;
        bool contrast;
        double expected;
    };
    // The raised values fit a factor of 2.25 with a cap at 1: 0.3 becomes 0.675, while 0.5 would
    // give 1.125 and stops at 1.
    const Case cases[] = {{0.3, true, 0.675}, {0.5, true, 1.0}, {0.3, false, 0.3}, {0.5, false, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        VeltoThemeDefinition definition = definitionWith(std::nullopt);
        definition.hairline = VeltoThemeColorToken{0.2, 0.4, 0.6, c.alpha};
        VeltoTheme theme = VeltoTheme::fromSnapshot(customer(definition), 1, c.contrast);
        EXPECT_DOUBLE_EQ(theme.hairline.alpha, c.expected);
        EXPECT_EQ(theme.hairline.red, 0.2);
        // Increased contrast swaps in a second colour stored in the definition instead of
        // computing one from mutedText.
        EXPECT_EQ(theme.mutedText, c.contrast ? definition.highContrastMutedText : definition.mutedText);
        EXPECT_EQ(theme.text, definition.text);
        // Builds the same theme with the opposite contrast setting to show that the flag leaves
        // the body font alone.
        EXPECT_EQ(theme.bodyFont(12), VeltoTheme::fromSnapshot(customer(definition), 1, !c.contrast).bodyFont(12));
    }
}

TEST(VeltoTheme, ColoursAreKeptExactlyAsStored) {
    VeltoThemeDefinition definition = definitionWith(std::nullopt);
    // Components beyond 0 to 1 and long fractions would expose any clamping or rounding to fewer
    // digits.
    definition.accent = VeltoThemeColorToken{0.123456789012345, 1.5, -0.25, 0.3333333333333};
    VeltoTheme theme = VeltoTheme::fromSnapshot(customer(definition), 1, false);
    EXPECT_EQ(theme.accent, definition.accent);
    // The second argument takes the place of the stored alpha and is not multiplied with it:
    // 0.3333333333333 becomes 0.18.
    EXPECT_EQ(VeltoColors::color(definition.accent, 0.18), (VeltoColor{0.123456789012345, 1.5, -0.25, 0.18}));
    EXPECT_EQ(VeltoColors::color(definition.accent), definition.accent);
}

TEST(VeltoTheme, HeadingTints) {
    const VeltoThemeColorToken first{1, 0, 0, 1};
    const VeltoThemeColorToken second{0, 1, 0, 1};
    VeltoTheme none = VeltoTheme::fromSnapshot(customer(definitionWith(std::nullopt)), 1, false);
    for (const auto& tint : none.headingTints) {
        EXPECT_EQ(tint, (VeltoThemeColorToken{0.1, 0.2, 0.3, 1}));
    }
    VeltoTheme two = VeltoTheme::fromSnapshot(customer(definitionWith(std::vector{first, second})), 1, false);
    struct Case {
        int64_t level;
        VeltoThemeColorToken color;
    };
    // Levels count from 1 and are clamped to the list. With two tints, level 2 is the second
    // entry, anything higher repeats it, and zero or a negative level takes the first.
    const Case cases[] = {{-5, first}, {0, first}, {1, first}, {2, second}, {6, second}, {9, second}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(two.headingColor(c.level), c.color);
    }
    std::vector<VeltoThemeColorToken> six;
    for (int index = 0; index < 6; ++index) {
        // The red parts run from 0 to 0.5 in steps of 0.1, so a tint picked one place off would
        // not compare equal.
        six.push_back(VeltoThemeColorToken{index / 10.0, 0, 0, 1});
    }
    VeltoTheme full = VeltoTheme::fromSnapshot(customer(definitionWith(six)), 1, false);
    EXPECT_EQ(full.headingColor(9), six[5]);
    EXPECT_EQ(full.headingColor(0), six[0]);
}

TEST(VeltoTheme, IdentityAndNameFromEachInitialiser) {
    VeltoTheme dark = VeltoTheme::forAppearance(VeltoAppearance::dark, 1, false);
    EXPECT_EQ(dark.name, VeltoThemeName::veltoDark);
    // A built-in theme has no identifier of its own, so its identity is made from the prefix
    // "builtin:" and its name.
    EXPECT_EQ(dark.cacheIdentity, (VeltoThemeCacheIdentity{"builtin:VeltoDark", 1}));
    EXPECT_EQ(VeltoTheme::forAppearance(VeltoAppearance::light, 1, false).name, VeltoThemeName::veltoLight);

    VeltoTheme mine = VeltoTheme::fromSnapshot(customer(definitionWith(std::nullopt)), 1, false);
    // The name comes from the snapshot's base, but the identity comes from its identifier and
    // number, so customer themes over one base can be told apart in a cache.
    EXPECT_EQ(mine.name, VeltoThemeName::githubLight);
    EXPECT_EQ(mine.cacheIdentity, (VeltoThemeCacheIdentity{"123E4567-E89B-12D3-A456-426614174000", 7}));
    EXPECT_EQ(mine.appearance, VeltoAppearance::light);

    EXPECT_EQ(VeltoTheme::named(VeltoThemeName::githubDark, 1, false),
              VeltoTheme::fromSnapshot(VeltoThemeSnapshot::builtIn(VeltoThemeName::githubDark), 1, false));
}

TEST(VeltoTheme, FontsScaleAndSwitchFacesByWeight) {
    VeltoThemeDefinition definition = definitionWith(std::nullopt);
    definition.typography.bodyName = "Inter-Regular";
    definition.typography.bodyBoldName = "Inter-Bold";
    // The names are tried in order. The first one does not resolve, so the second supplies the
    // regular display face.
    definition.typography.displayRegularNames = {"Missing Face", "Inter-SemiBold"};
    definition.typography.displayBoldNames = {"Inter-ExtraBold"};
    definition.typography.monoName = "JetBrainsMono-Regular";
    definition.typography.monoBoldName = "JetBrainsMono-Bold";
    VeltoTheme theme = VeltoTheme::fromSnapshot(customer(definition), 1.5, false);

    VeltoFont body = theme.bodyFont(14);
    EXPECT_EQ(body.face.postScriptName, "Inter-Regular");
    // Sizes are multiplied by the text scale: 14 * 1.5 = 21, and 10 * 1.5 = 15 for the cases
    // below.
    EXPECT_EQ(body.size, 21);
    struct Case {
        const char* label;
        VeltoFont font;
        const char* postScriptName;
    };
    // The weight at which the bold names take over differs by role: semibold for body and mono
    // text, bold for display text. A medium body font stays with the regular name, since a name
    // that resolves decides the face whatever weight was asked for.
    const Case cases[] = {
        {"body medium", theme.bodyFont(10, VeltoFontWeight::medium), "Inter-Regular"},
        {"body semibold takes the bold name", theme.bodyFont(10, VeltoFontWeight::semibold), "Inter-Bold"},
        {"display semibold takes the regular list", theme.displayFont(10, VeltoFontWeight::semibold), "Inter-SemiBold"},
        {"display bold takes the bold list", theme.displayFont(10, VeltoFontWeight::bold), "Inter-ExtraBold"},
        {"mono regular", theme.monoFont(10), "JetBrainsMono-Regular"},
        {"mono semibold takes the bold name", theme.monoFont(10, VeltoFontWeight::semibold), "JetBrainsMono-Bold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.font.face.postScriptName, c.postScriptName);
        EXPECT_EQ(c.font.size, 15);
    }
}

TEST(VeltoTheme, FailingNamesFallBackToTheSystemFontOfTheScaledSizeAndWeight) {
    VeltoThemeDefinition definition = definitionWith(std::nullopt);
    definition.typography.bodyName = "No Such Face";
    definition.typography.bodyBoldName = "No Such Face";
    definition.typography.displayRegularNames = {};
    definition.typography.displayBoldNames = {};
    definition.typography.monoName = "No Such Mono";
    definition.typography.monoBoldName = "No Such Mono";
    VeltoTheme theme = VeltoTheme::fromSnapshot(customer(definition), 2, false);
    EXPECT_EQ(theme.bodyFont(10), VeltoFontResolver::systemFont(20));
    // With no usable name the requested weight picks the system face, so medium gives Inter-Medium
    // here, whereas a resolving regular name keeps its own face.
    EXPECT_EQ(theme.bodyFont(10, VeltoFontWeight::medium).face.postScriptName, "Inter-Medium");
    EXPECT_EQ(theme.displayFont(10, VeltoFontWeight::bold).face.postScriptName, "Inter-Bold");
    EXPECT_EQ(theme.displayFont(10, VeltoFontWeight::semibold).face.postScriptName, "Inter-SemiBold");
    EXPECT_EQ(theme.monoFont(10, VeltoFontWeight::bold), VeltoFontResolver::monospacedSystemFont(20, VeltoFontWeight::bold));

    // customer copies the definition, so the theme built above does not see this change and a new
    // one is needed. The name is the one macOS uses for its system font, and it must lead to the
    // system font here as well.
    definition.typography.bodyName = ".AppleSystemUIFont";
    EXPECT_EQ(VeltoTheme::fromSnapshot(customer(definition), 1, false).bodyFont(13), VeltoFontResolver::systemFont(13));
}

// The built-in typographies resolve to the pinned packages' faces.
TEST(VeltoTheme, BuiltInTypographiesResolveToPinnedFaces) {
    VeltoTheme dark = VeltoTheme::named(VeltoThemeName::veltoDark, 1, false);
    EXPECT_EQ(dark.bodyFont(12).face.postScriptName, "Inter-Regular");
    // The bold name of this built-in theme is a semibold face, so asking for bold yields a face
    // lighter than the request.
    EXPECT_EQ(dark.bodyFont(12, VeltoFontWeight::bold).face.postScriptName, "Inter-SemiBold");
    EXPECT_EQ(dark.monoFont(12).face.postScriptName, "JetBrainsMono-Light");
    EXPECT_EQ(dark.monoFont(12).features, VeltoFontResolver::noLigatureFeatures());
}

} // namespace
} // namespace velto
