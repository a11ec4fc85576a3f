/*
 * Tests the value types of the theme model: colours packed to and from 24 bits, integer ratios,
 * names parsed from text, and definitions with their equality, heading tints and code palette.
 * Several tests walk a table of inputs and expected results, with a trace naming the row that
 * fails. Definitions come from the catalog or start empty and are changed as local values, so the
 * tests share no mutable state and need no order.
 */
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "editor/theme/VeltoAppearance.hpp"
#include "editor/theme/VeltoRatio.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"
#include "editor/theme/VeltoThemeColorToken.hpp"
#include "editor/theme/VeltoThemeDefinition.hpp"
#include "editor/theme/VeltoThemeName.hpp"

namespace velto {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

TEST(VeltoThemeColorToken, EightBitColoursReadBackExactly) {
    auto token = VeltoThemeColorToken::fromRGB(0x111418, 1);
    EXPECT_EQ(token.red, 17.0 / 255.0);
    EXPECT_EQ(token.green, 20.0 / 255.0);
    EXPECT_EQ(token.blue, 24.0 / 255.0);
    EXPECT_EQ(token.alpha, 1);
    EXPECT_EQ(token.packedRGB(), 0x111418u);
    // Bits above the low 24 are dropped when unpacking. Alpha is stored as given, even out of
    // range, so 7.5 stays 7.5.
    EXPECT_EQ(VeltoThemeColorToken::fromRGB(0xFF123456).packedRGB(), 0x123456u);
    EXPECT_EQ(VeltoThemeColorToken::fromRGB(0x123456, 7.5).alpha, 7.5);
    // The stride adds 1 to red, 2 to green and 3 to blue, plus carries, so 255 values up to
    // 0xFFFEFA mix the channels without trying all 16 million. ASSERT stops at the first mismatch.
    for (uint32_t packed = 0; packed <= 0xFFFFFF; packed += 0x010203) {
        ASSERT_EQ(VeltoThemeColorToken::fromRGB(packed).packedRGB(), packed);
    }
}

TEST(VeltoThemeColorToken, PackingRoundsAndClamps) {
    struct Case {
        const char* label;
        VeltoThemeColorToken token;
        uint32_t packed;
    };
    // Components are held to 0..1 and scaled to 0..255 with halves going up: 0.5 gives 127.5,
    // hence 128 or 0x80. NaN packs as 0.
    const Case cases[] = {
        {"over one, negative and NaN", {1.2, -0.1, nan, 1}, 0xFF0000},
        {"one half rounds up to 128", {0.5, 0.5, 0.5, 1}, 0x808080},
        {"infinities take the nearer bound", {infinity, -infinity, 0, 1}, 0xFF0000},
        {"alpha is not part of it", {0, 0, 1, 0.25}, 0x0000FF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.token.packedRGB(), c.packed);
    }
}

TEST(VeltoRatio, ScaleTruncatesTowardZero) {
    struct Case {
        VeltoRatio ratio;
        int64_t value;
        int64_t expected;
    };
    // The result is value * numerator / denominator, multiplied before dividing: 1000 * 7 / 25 is
    // 280. Truncation makes -10/3 give -3, where flooring would give -4. A zero denominator yields
    // 0 instead of dividing.
    const Case cases[] = {
        {{7, 25}, 1000, 280},
        {{1, 3}, 10, 3},
        {{1, 3}, -10, -3},
        {{5, 12}, 0, 0},
        // The product exceeds 64 bits but the quotient fits.
        {{64, 64}, std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max()},
        {{1, 0}, 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ratio.numerator) + "/" + std::to_string(c.ratio.denominator) + " of " +
                     std::to_string(c.value));
        EXPECT_EQ(c.ratio.scale(c.value), c.expected);
    }
    // Ratios compare by their parts, without reducing, so equal fractions can be unequal ratios.
    EXPECT_NE(VeltoRatio(1, 2), VeltoRatio(2, 4));
}

TEST(VeltoRhythm, InlineCodePaddingIsFractionOfTheMonoSize) {
    EXPECT_DOUBLE_EQ(VeltoRhythm::standard.inlineCodeHorizontalPadding(11), 3.08);
    VeltoRhythm rhythm;
    // This padding is computed in floating point, so a zero denominator gives infinity here,
    // unlike scale, which returns 0.
    rhythm.inlineCodeHorizontalPaddingEm = {1, 0};
    EXPECT_TRUE(std::isinf(rhythm.inlineCodeHorizontalPadding(11)));
}

TEST(VeltoThemeName, RawValuesAreExact) {
    struct Case {
        std::string raw;
        std::optional<VeltoThemeName> expected;
    };
    const Case cases[] = {
        {"GitHubLight", VeltoThemeName::githubLight},
        {"Tessarwick", VeltoThemeName::tessarwick},
        {"GitHub Light", std::nullopt},
        {"githublight", std::nullopt},
        {"VELTODARK", std::nullopt},
        {"", std::nullopt},
        {"VeltoDark ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(veltoThemeNameFromRawValue(c.raw), c.expected);
    }
    // Round trip over the whole list, so a listed name that the parser does not know fails here.
    for (VeltoThemeName name : allVeltoThemeNames) {
        EXPECT_EQ(veltoThemeNameFromRawValue(rawValue(name)), name);
    }
    EXPECT_EQ(displayName(VeltoThemeName::githubDark), "GitHub Dark");
    EXPECT_EQ(defaultVeltoThemeName, VeltoThemeName::veltoDark);
    EXPECT_EQ(veltoAppearanceFromRawValue("dark"), VeltoAppearance::dark);
    EXPECT_EQ(veltoAppearanceFromRawValue("Dark"), std::nullopt);
}

TEST(VeltoThemeDefinition, HeadingTintClampsTheLevel) {
    VeltoThemeDefinition definition;
    definition.headingText = VeltoThemeColorToken::fromRGB(0xABCDEF);
    std::vector<VeltoThemeColorToken> tints;
    // Tint n packs to the number n, so a result shows directly which entry was picked.
    for (uint32_t tint = 1; tint <= 6; ++tint) {
        tints.push_back(VeltoThemeColorToken::fromRGB(tint));
    }
    definition.headingTints = tints;
    struct Case {
        int64_t level;
        uint32_t packed;
    };
    // Levels are held to 1..6 and then map to entries 0..5. The minimum int64 row needs the clamp
    // to come before any subtraction of 1, which would overflow.
    const Case cases[] = {{std::numeric_limits<int64_t>::min(), 1}, {0, 1}, {1, 1}, {3, 3}, {6, 6}, {9, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(definition.headingTint(c.level).packedRGB(), c.packed);
    }
    // A list that is present but empty falls back to headingText, just as an absent one does;
    // clamping alone would leave no entry to pick.
    definition.headingTints->clear();
    EXPECT_EQ(definition.headingTint(2).packedRGB(), 0xABCDEFu);
    definition.headingTints.reset();
    EXPECT_EQ(definition.headingTint(2).packedRGB(), 0xABCDEFu);
}

TEST(VeltoThemeDefinition, EqualityIsFieldByField) {
    auto base = VeltoThemeCatalog::definition(VeltoThemeName::veltoLight);
    auto alpha = base;
    alpha.link.alpha = 0.5;
    EXPECT_NE(base, alpha);

    // Absent and empty tints look the same through headingTint, yet equality keeps them apart.
    auto absent = base;
    absent.headingTints.reset();
    auto empty = base;
    empty.headingTints = std::vector<VeltoThemeColorToken>{};
    EXPECT_NE(absent, empty);

    // Numbers compare by value and not by bits, so 0 equals -0.0, and below, a NaN makes a
    // definition unequal to itself.
    auto signedZero = base;
    signedZero.rhythm.quoteBarInset = 0;
    auto negativeZero = signedZero;
    negativeZero.rhythm.quoteBarInset = -0.0;
    EXPECT_EQ(signedZero, negativeZero);

    auto withNaN = base;
    withNaN.text.red = nan;
    EXPECT_NE(withNaN, withNaN);

    EXPECT_EQ(VeltoThemeDefinition{}.rhythm, VeltoRhythm::standard);
}

TEST(VeltoThemeDefinition, CodePaletteOrder) {
    auto definition = VeltoThemeCatalog::definition(VeltoThemeName::githubLight);
    auto palette = definition.codePalette();
    const char* roles[] = {"keyword", "string",   "number",   "comment",   "type",     "function", "property",
                           "variable", "constant", "operator", "tag",       "attribute", "metadata", "builtin"};
    // Must stop the test on a wrong size, because the loop indexes roles, which has 14 entries.
    ASSERT_EQ(palette.size(), 14u);
    for (std::size_t index = 0; index < palette.size(); ++index) {
        EXPECT_EQ(palette[index].role, roles[index]);
    }
    // The role names alone would not reveal a colour attached to the wrong role, so three
    // positions are tied to their fields.
    EXPECT_EQ(palette[0].color, definition.codeKeyword);
    EXPECT_EQ(palette[9].color, definition.codeOperator);
    EXPECT_EQ(palette[13].color, definition.codeBuiltin);
}

} // namespace
} // namespace velto
