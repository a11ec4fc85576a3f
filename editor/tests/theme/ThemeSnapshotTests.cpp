/*
 * Tests theme snapshots and the two keys derived from them. A snapshot's cache identity is made of
 * its identifier and revision, leaving its content out, and a StyleMetricsID combines such an
 * identity with appearance, backend and sizes rounded to whole steps. The tests check which
 * changes alter a key and which do not, and how missing, rounded and non-finite inputs are
 * treated.
 */
#include "editor/theme/VeltoThemeSnapshot.hpp"

#include <limits>
#include <string>
#include <unordered_set>

#include <gtest/gtest.h>

#include "editor/theme/StyleMetricsID.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"

namespace velto {
namespace {

TEST(VeltoThemeSnapshot, BuiltInSnapshots) {
    for (VeltoThemeName name : allVeltoThemeNames) {
        SCOPED_TRACE(std::string(rawValue(name)));
        auto snapshot = VeltoThemeSnapshot::builtIn(name);
        EXPECT_EQ(snapshot.identifier, "builtin:" + std::string(rawValue(name)));
        EXPECT_EQ(snapshot.revision, 1u);
        EXPECT_EQ(snapshot.displayName, displayName(name));
        EXPECT_EQ(snapshot.baseTheme, name);
        EXPECT_EQ(snapshot.definition, VeltoThemeCatalog::definition(name));
        EXPECT_TRUE(snapshot.isBuiltIn());
        // Two separately built snapshots compare equal, so equality goes by value.
        EXPECT_EQ(snapshot, VeltoThemeSnapshot::builtIn(name));
    }
    // A literal check, because the loop compares against displayName itself and would miss a wrong
    // text there.
    EXPECT_EQ(VeltoThemeSnapshot::builtIn(VeltoThemeName::githubLight).displayName, "GitHub Light");
}

TEST(VeltoThemeSnapshot, OnlyTheExactPrefixMarksBuiltIn) {
    struct Case {
        std::string identifier;
        bool builtIn;
    };
    // The test is a case-sensitive match at the very start, colon included. What follows is not
    // looked at, so an unknown or empty theme name still counts as built-in; refusing those is
    // left to validation.
    const Case cases[] = {
        {"builtin:VeltoDark", true},
        {"builtin:NoSuchTheme", true},
        {"builtin:", true},
        {"Builtin:VeltoDark", false},
        {"BUILTIN:VeltoDark", false},
        {" builtin:VeltoDark", false},
        {"builtin", false},
        {"3f2504e0-4f89-11d3-9a0c-0305e82c3301", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        VeltoThemeSnapshot snapshot = VeltoThemeSnapshot::builtIn(VeltoThemeName::veltoDark);
        // The rest stays a real built-in snapshot, so the negative rows show that content plays no
        // part.
        snapshot.identifier = c.identifier;
        EXPECT_EQ(snapshot.isBuiltIn(), c.builtIn);
    }
}

TEST(VeltoThemeSnapshot, CacheIdentityIgnoresContent) {
    VeltoThemeSnapshot first{"3f2504e0-4f89-11d3-9a0c-0305e82c3301", 4, "Mine", VeltoThemeName::tessarwick,
                             VeltoThemeCatalog::definition(VeltoThemeName::tessarwick)};
    VeltoThemeSnapshot recoloured = first;
    // Content changes without a new revision, so the identity stays the same. Code that edits a
    // theme has to raise the revision, or a cache keyed by this identity will not notice the edit.
    recoloured.definition.background = VeltoThemeColorToken::fromRGB(0x000001);
    recoloured.displayName = "Other";
    EXPECT_EQ(first.cacheIdentity(), recoloured.cacheIdentity());
    EXPECT_NE(first, recoloured);

    VeltoThemeSnapshot raised = first;
    raised.revision = 5;
    EXPECT_NE(first.cacheIdentity(), raised.cacheIdentity());
    EXPECT_NE(first, raised);
    EXPECT_EQ(first.definition, raised.definition);

    // Exercises the hash and equality together: recoloured collapses into first, leaving revisions
    // 4 and 5.
    std::unordered_set<VeltoThemeCacheIdentity> identities{first.cacheIdentity(), recoloured.cacheIdentity(),
                                                           raised.cacheIdentity()};
    EXPECT_EQ(identities.size(), 2u);

    VeltoThemeSnapshot withNaN = first;
    withNaN.definition.rhythm.caretWidth = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(withNaN, withNaN);
}

TEST(StyleMetricsID, QuantisesSizesAndZoom) {
    using enum VeltoThemeName;
    struct Case {
        const char* label;
        VeltoThemeName theme;
        double body;
        double zoom;
        std::optional<double> mono;
        int64_t bodyQuarters;
        int64_t monoQuarters;
        int64_t zoomPercent;
    };
    // Sizes are stored as quarter points and zoom as percent, both rounded to the nearest whole:
    // 12.1 * 4 is 48.4, giving 48, and 12.125 * 4 is 48.5, giving 49. Without a mono size the
    // theme's own is used, so the 44 for veltoDark, 11 points, stays put when the body size
    // changes.
    const Case cases[] = {
        {"12 points", veltoDark, 12.0, 1.0, std::nullopt, 48, 44, 100},
        {"12.1 rounds to 48", veltoDark, 12.1, 1.0, std::nullopt, 48, 44, 100},
        {"12.125 rounds half up", veltoDark, 12.125, 1.0, std::nullopt, 49, 44, 100},
        {"negative half rounds away from zero", veltoDark, -12.125, 1.0, std::nullopt, -49, 44, 100},
        {"zoom 1.1", veltoDark, 12, 1.1, std::nullopt, 48, 44, 110},
        {"zoom 1.105", veltoDark, 12, 1.105, std::nullopt, 48, 44, 111},
        {"github mono from the catalog", githubLight, 16, 1.0, std::nullopt, 64, 54, 100},
        {"given mono", githubLight, 16, 1.0, 10.0, 64, 40, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        StyleMetricsID id(c.theme, VeltoAppearance::dark, c.body, c.zoom, 1, c.mono);
        EXPECT_EQ(id.bodyPointSizeQuarters(), c.bodyQuarters);
        EXPECT_EQ(id.monoPointSizeQuarters(), c.monoQuarters);
        EXPECT_EQ(id.zoomPercent(), c.zoomPercent);
    }
    // Equality works on the rounded values, so sizes that fall in the same quarter point share one
    // key.
    EXPECT_EQ(StyleMetricsID(veltoDark, VeltoAppearance::dark, 12.0, 1, 1),
              StyleMetricsID(veltoDark, VeltoAppearance::dark, 12.1, 1, 1));
}

TEST(StyleMetricsID, IdentityDefaultsToTheBuiltInSnapshot) {
    StyleMetricsID id(VeltoThemeName::githubDark, VeltoAppearance::dark, 16, 1, 1);
    EXPECT_EQ(id.themeIdentity(), VeltoThemeSnapshot::builtIn(VeltoThemeName::githubDark).cacheIdentity());
    EXPECT_EQ(id.themeIdentity().identifier, "builtin:GitHubDark");
    EXPECT_EQ(id.shapingBackend(), 1);

    // A customer theme keeps its identity but takes its base theme's mono size.
    StyleMetricsID custom(VeltoThemeName::veltoDark, VeltoAppearance::dark, 12, 1, 1, std::nullopt,
                          "3f2504e0-4f89-11d3-9a0c-0305e82c3301", 7);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(custom.themeIdentity(),
              (VeltoThemeCacheIdentity{"3f2504e0-4f89-11d3-9a0c-0305e82c3301", 7}));
    EXPECT_EQ(custom.monoPointSizeQuarters(), 44);

    StyleMetricsID raised(VeltoThemeName::veltoDark, VeltoAppearance::dark, 12, 1, 1, std::nullopt,
                          "3f2504e0-4f89-11d3-9a0c-0305e82c3301", 8);
    EXPECT_NE(custom, raised);
    // Unequal keys may in general share a hash; this pins that the revision feeds into it for this
    // pair.
    EXPECT_NE(std::hash<StyleMetricsID>{}(custom), std::hash<StyleMetricsID>{}(raised));
    // Differs from custom in appearance alone.
    EXPECT_NE(custom, StyleMetricsID(VeltoThemeName::veltoDark, VeltoAppearance::light, 12, 1, 1, std::nullopt,
                                     "3f2504e0-4f89-11d3-9a0c-0305e82c3301", 7));
}

TEST(StyleMetricsID, NonFiniteSizesSaturate) {
    double nan = std::numeric_limits<double>::quiet_NaN();
    double infinity = std::numeric_limits<double>::infinity();
    // Converting a non-finite double to an integer is undefined in C++, so these inputs must be
    // caught before the cast: infinities become the int64 limits and NaN becomes 0.
    StyleMetricsID id(VeltoThemeName::veltoDark, VeltoAppearance::dark, infinity, nan, 1, -infinity);
    EXPECT_EQ(id.bodyPointSizeQuarters(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(id.zoomPercent(), 0);
    EXPECT_EQ(id.monoPointSizeQuarters(), std::numeric_limits<int64_t>::min());
}

} // namespace
} // namespace velto
