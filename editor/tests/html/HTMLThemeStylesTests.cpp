#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "editor/html/HTMLElementStyles.hpp"
#include "editor/html/HTMLThemeStyles.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"

namespace velto {
namespace {

// Body 16 at line height 1.5 with a block gap of 2/3: a gap of exactly 16
// pixels at 100 %.
VeltoThemeDefinition sampleTheme() {
    VeltoThemeDefinition theme;
    theme.appearance = VeltoAppearance::light;
    theme.typography.bodyName = "Body";
    theme.typography.bodyBoldName = "Body-Bold";
    theme.typography.monoName = "JetBrainsMono-Regular";
    theme.typography.canvasBodySize = 16;
    theme.typography.canvasMonoSize = 14;
    theme.typography.canvasHeadingSizes = {32, 28, 24, 20, 18, 17};
    theme.rhythm.bodyLineHeightFactor = 1.5;
    theme.rhythm.blockGap = VeltoRatio(2, 3);
    theme.background = VeltoThemeColorToken::fromRGB(0xffffff);
    theme.hairline = VeltoThemeColorToken::fromRGB(0x102030);
    return theme;
}

HTMLThemeStyles stylesAt(int64_t zoom, VeltoThemeDefinition theme = sampleTheme()) {
    return HTMLThemeStyles{EditorHTMLExportStyle(std::move(theme), zoom)};
}

std::vector<std::string> declarations(const std::string& list) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t at; (at = list.find(';', start)) != std::string::npos; start = at + 1) {
        out.push_back(list.substr(start, at - start));
    }
    out.push_back(list.substr(start));
    return out;
}

TEST(HTMLThemeStyles, NumbersHaveAtMostThreeDecimals) {
    const std::pair<double, const char*> cases[] = {
        {16, "16"},        {100, "100"},  {1.5, "1.5"},   {0.125, "0.125"}, {2.0004, "2"},
        {-0.0004, "0"},    {-1.25, "-1.25"}, {0.0005, "0.001"}, {1e6, "1000000"},
        {std::numeric_limits<double>::infinity(), "0"}, {std::nan(""), "0"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(HTMLThemeStyles::cssNumber(value), text) << value;
    }
}

TEST(HTMLThemeStyles, ColoursAreHexWhenOpaqueAndRgbaOtherwise) {
    struct Case {
        VeltoThemeColorToken color;
        std::optional<double> alpha;
        const char* text;
    };
    const Case cases[] = {
        {{1, 0.5, 0, 1}, std::nullopt, "#ff8000"},
        {{0, 0, 0, 0.5}, std::nullopt, "rgba(0,0,0,0.5)"},
        {{0, 0, 0, 0.9996}, std::nullopt, "#000000"},
        {{0, 0, 0, 0.999}, std::nullopt, "rgba(0,0,0,0.999)"},
        {{0, 0, 0, 1.2}, std::nullopt, "#000000"},
        {{0, 0, 0, -0.3}, std::nullopt, "rgba(0,0,0,0)"},
        {{0.5, 0.5, 0.5, 1}, std::nullopt, "#808080"},
        {{1, 1, 1, 1}, 0.25, "rgba(255,255,255,0.25)"},
        {{2, -1, std::nan(""), 1}, std::nullopt, "#ff0000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HTMLThemeStyles::cssColor(c.color, c.alpha), c.text) << c.text;
    }
}

TEST(HTMLThemeStyles, FontStacksNameTheDrawnFamilyAndEscapeIt) {
    constexpr std::string_view sans = HTMLThemeStyles::sansFallbackStack;
    EXPECT_EQ(sans, "sans-serif");
    EXPECT_EQ(HTMLThemeStyles::monospaceFallbackStack, "monospace");
    const std::pair<std::string, std::string> cases[] = {
        {"AvenirNext-Regular", "'Inter',sans-serif"},
        {"Avenir Next Demi Bold", "'Inter',sans-serif"},
        {".AppleSystemUIFontDemi", "'Inter',sans-serif"},
        {"JetBrainsMonoNL-Light", "'JetBrains Mono',sans-serif"},
        {"JetBrains Mono", "'JetBrains Mono',sans-serif"},
        {"STIX Two Math", "'STIX Math',sans-serif"},
        {"Body", "'Body',sans-serif"},
        {"", "sans-serif"},
        {"O'Brien", "'O\\'Brien',sans-serif"},
        // Defensive: a backslash and control characters cannot end the string.
        {"a\\b", "'a\\\\b',sans-serif"},
        {"a\nb\x7f", "'a\\a b\\7f ',sans-serif"},
    };
    for (const auto& [name, stack] : cases) {
        EXPECT_EQ(HTMLThemeStyles::fontStack(name, sans), stack) << name;
    }
}

// Every family a page of a built-in theme names is one Velto draws with
// here, followed by a generic family.
TEST(HTMLThemeStyles, BuiltInThemesNameOnlyTheFacesDrawnHere) {
    const std::regex family("font-family:([^;\"]*)");
    const std::set<std::string> drawn = {"'Inter',sans-serif", "'JetBrains Mono',monospace"};
    for (const VeltoThemeName name : allVeltoThemeNames) {
        const HTMLThemeStyles styles{EditorHTMLExportStyle(VeltoThemeCatalog::definition(name), 100)};
        const HTMLElementStyles elements(styles);
        std::string all = styles.articleStyle() + styles.codeBlockStyle() + styles.inlineCodeStyle() + elements.emphasis +
                          elements.strong;
        for (int64_t level = 1; level <= 6; ++level) all += styles.headingStyle(level);
        for (const std::string& tag : elements.calloutLabels) all += tag;
        for (const std::string& tag : elements.headerCells) all += tag;
        std::size_t families = 0;
        for (std::sregex_iterator at(all.begin(), all.end(), family), end; at != end; ++at, ++families) {
            EXPECT_TRUE(drawn.contains((*at)[1].str())) << (*at)[1].str();
        }
        EXPECT_GE(families, 10u);
    }
}

TEST(HTMLThemeStyles, ZoomIsClampedAndScalesOnlyFontsAndTheGap) {
    EXPECT_EQ(EditorHTMLExportStyle(sampleTheme(), 10).zoomPercent, 50);
    EXPECT_EQ(EditorHTMLExportStyle(sampleTheme(), 1000).zoomPercent, 300);

    EXPECT_EQ(stylesAt(100).paragraphStyle(), "margin:0 0 16px");
    EXPECT_EQ(stylesAt(150).paragraphStyle(), "margin:0 0 24px");
    const HTMLThemeStyles normal = stylesAt(100);
    const HTMLThemeStyles zoomed = stylesAt(200);
    EXPECT_EQ(zoomed.listStyle(), "margin:32px 0;padding-left:22px");
    EXPECT_EQ(normal.listStyle(), "margin:16px 0;padding-left:22px");
    // Unscaled: widths, paddings, bars, radii and factors.
    const auto article = declarations(zoomed.articleStyle());
    EXPECT_EQ(article[2], "max-width:1082px");
    EXPECT_EQ(article[4], "padding:24px 28px");
    EXPECT_EQ(article[8], "font-size:32px");
    EXPECT_EQ(article[9], "line-height:1.5");
    const auto code = declarations(zoomed.codeBlockStyle());
    EXPECT_EQ(code[2], "padding:10px");
    EXPECT_EQ(code[4], "border-radius:9px");
    EXPECT_EQ(code[9], "font-size:28px");
    EXPECT_EQ(code[10], "line-height:1.55");
    EXPECT_EQ(declarations(zoomed.blockQuoteStyle())[2], "border-left:3.5px solid #000000");
    EXPECT_EQ(declarations(zoomed.headingStyle(1))[6], "padding-bottom:6px");
}

TEST(HTMLThemeStyles, Headings) {
    const HTMLThemeStyles styles = stylesAt(100);
    const auto first = declarations(styles.headingStyle(1));
    ASSERT_EQ(first.size(), 8u);
    EXPECT_EQ(first[3], "font-size:32px");
    EXPECT_EQ(first[7], "border-bottom:1px solid #102030");
    EXPECT_EQ(declarations(styles.headingStyle(2)).size(), 6u);
    EXPECT_EQ(declarations(styles.headingStyle(9))[3], "font-size:17px");
    EXPECT_EQ(declarations(styles.headingStyle(0))[3], "font-size:32px");
    // Without display faces the bold body face is used.
    EXPECT_EQ(declarations(styles.headingStyle(2))[2],
              "font-family:'Body-Bold'," + std::string(HTMLThemeStyles::sansFallbackStack));

    // A theme with fewer sizes than levels uses its last size, then the body size.
    VeltoThemeDefinition short_ = sampleTheme();
    short_.typography.canvasHeadingSizes = {30, 25};
    EXPECT_EQ(declarations(stylesAt(100, short_).headingStyle(4))[3], "font-size:25px");
    short_.typography.canvasHeadingSizes.clear();
    EXPECT_EQ(declarations(stylesAt(100, short_).headingStyle(4))[3], "font-size:16px");
}

TEST(HTMLThemeStyles, ZeroRatioDenominatorsCountAsZero) {
    VeltoThemeDefinition theme = sampleTheme();
    theme.rhythm.blockGap = VeltoRatio(1, 0);
    theme.rhythm.inlineCodeHorizontalPaddingEm = VeltoRatio(3, 0);
    const HTMLThemeStyles styles = stylesAt(100, theme);
    EXPECT_EQ(styles.paragraphStyle(), "margin:0 0 0px");
    EXPECT_EQ(declarations(styles.inlineCodeStyle())[0], "padding:0.08em 0em");
}

TEST(HTMLThemeStyles, BuiltInThemesGiveOnlyFiniteNumbers) {
    for (const VeltoThemeName name : allVeltoThemeNames) {
        const HTMLThemeStyles styles{EditorHTMLExportStyle(VeltoThemeCatalog::definition(name), 100)};
        for (const std::string& list : {styles.articleStyle(), styles.codeBlockStyle(), styles.inlineCodeStyle(),
                                        styles.headingStyle(3), styles.rootStyle(), styles.bodyStyle()}) {
            EXPECT_EQ(list.find("nan"), std::string::npos) << list;
            EXPECT_EQ(list.find("inf"), std::string::npos) << list;
        }
        // The defensive escapes leave the drawn family names as they are.
        const VeltoTypography& type = VeltoThemeCatalog::definition(name).typography;
        for (const std::string& face : {type.bodyName, type.bodyBoldName, type.bodyItalicName, type.monoName}) {
            const std::string family(HTMLThemeStyles::drawnFamily(face));
            EXPECT_TRUE(HTMLThemeStyles::fontStack(face, "x").starts_with("'" + family + "'")) << face;
        }
        EXPECT_EQ(styles.colorScheme(), VeltoThemeCatalog::definition(name).appearance == VeltoAppearance::dark ? "dark" : "light");
    }
}

} // namespace
} // namespace velto
