/*
 * Checks the theme catalog against tables of expected values written out by hand below. Rows of
 * the colour, typography and rhythm tables start with a field name; the tests use it to fetch that
 * field from a definition as text through describeField and compare the text with a cell of the
 * row. The typography and rhythm difference tables share one column between the light and dark
 * theme of a pair, so familyColumn and rhythmColumn turn a theme name into a column. Further tests
 * cover relations between themes, the independence of returned definitions, and the choice of
 * theme when the system appearance is followed.
 */
#include "editor/theme/VeltoThemeCatalog.hpp"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "editor/theme/VeltoDarculaScheme.hpp"
#include "editor/tests/theme/ThemeTestSupport.hpp"

namespace velto {
namespace {

using testing::describe;
using testing::describeField;

// The built-in theme tables, written out independently of the catalog's code.
// Colour roles: veltoDark, veltoLight, githubLight, githubDark, tessarwick;
// an empty text marks a Darcula wired colour.
const std::vector<std::array<std::string, 6>> colourRows{
    {"background", "0x111418", "0xFBFAF7", "0xFFFFFF", "0x0D1117", "0x0F1318"},
    {"surface", "0x181D23", "0xF2F2EF", "0xF6F8FA", "0x151B23", "0x141B22"},
    {"elevatedSurface", "0x20262E", "0xFFFFFF", "0xFFFFFF", "0x151B23", "0x171D24"},
    {"codeBackground", "0x0D1117", "0xF3F2EE", "0xF6F8FA", "0x151B23", "0x070A0E"},
    {"text", "0xE7EAED", "0x25292E", "0x1F2328", "0xF0F6FC", "0xEDF3F8"},
    {"headingText", "0xF6F7F8", "0x11151A", "0x1F2328", "0xF0F6FC", "0xF3F8FC"},
    {"mutedText", "0xA3ACB5", "0x68727C", "0x59636E", "0x9198A1", "0x9BA9B7"},
    {"highContrastMutedText", "0xC2C8CE", "0x4F5963", "0x1F2328", "0xF0F6FC", "0xC3D0DC"},
    {"inlineCodeText", "0xDCECFF", "0x255F58", "0x1F2328", "0xF0F6FC", "0xDCECFF"},
    {"hairline", "0xA0ACB8, alpha 0.14", "0x34414C, alpha 0.11", "0xD1D9E0", "0x3D444D", "0x98B0C9, alpha 0.18"},
    {"quoteAccent", "0x42CDBD", "0x087F74", "0xD1D9E0", "0x3D444D", "0x28B39A"},
    {"pdfQuoteAccent", "0xA3ACB5", "0x68727C", "0xD1D9E0", "0x3D444D", "0x9BA9B7"},
    {"accent", "0x42CDBD", "0x087F74", "0x8250DF", "0xAB7DF8", "0x28B39A"},
    {"warmAccent", "0xF0A15B", "0xA85B16", "0x9A6700", "0xD29922", "0xF08A4B"},
    {"blueAccent", "0x7DB9F8", "0x1268B3", "0x0969DA", "0x4493F8", "0x72A7FF"},
    {"link", "0x7DB9F8", "0x1268B3", "0x0969DA", "0x4493F8", "0x91CAFF"},
    {"selection", "0x42CDBD, alpha 0.32", "0x087F74, alpha 0.2", "0x0969DA, alpha 0.24", "0x1F6FEB, alpha 0.35", "0x28B39A, alpha 0.42"},
    {"danger", "0xFF7272", "0xB93838", "0xD1242F", "0xF85149", "0xFF7D7D"},
    {"success", "0x68C995", "0x23754D", "0x1A7F37", "0x3FB950", "0x7ECB9F"},
    {"codeKeyword", "0xFF8E86", "0xA12B48", "0xCF222E", "0xFF7B72", ""},
    {"codeString", "0x86D69A", "0x2F6B3F", "0x0A3069", "0xA5D6FF", ""},
    {"codeNumber", "0x8FC7FF", "0x2B5F8F", "0x0550AE", "0x79C0FF", ""},
    {"codeComment", "0x7D8793", "0x646F7A", "0x59636E", "0x9198A1", ""},
    {"codeType", "0x70D5C0", "0x006B5C", "0x6639BA", "0xD2A8FF", ""},
    {"codeFunction", "0xF0C36E", "0x8A4E00", "0x6639BA", "0xD2A8FF", ""},
    {"codeProperty", "0xC7A3FF", "0x70459A", "0x0550AE", "0x79C0FF", ""},
    {"codeVariable", "0xD4DAE0", "0x303840", "0x953800", "0xFFA657", ""},
    {"codeConstant", "0xC7A3FF", "0x70459A", "0x0550AE", "0x79C0FF", ""},
    {"codeOperator", "0xC8D0D8", "0x4D5863", "0x1F2328", "0xF0F6FC", ""},
    {"codeTag", "0xF2A766", "0x8A4B00", "0x0550AE", "0x7EE787", ""},
    {"codeAttribute", "0xBAC2CA", "0x4F5963", "0x953800", "0xFFA657", ""},
    {"codeMetadata", "0x70D5E5", "0x006C77", "0x8250DF", "0xD2A8FF", ""},
    {"codeBuiltin", "0x9AB7FF", "0x3458A5", "0x82071E", "0xF85149", ""},
};

// One row per theme, with the tints for heading levels 1 to 6 in a single text. Rows carry their
// theme name, so their order is free, unlike the columns of colourRows. The test compares the
// whole text at once, so repeated tints are written out: githubLight lists 0x1F2328 five times and
// then 0x59636E, and a shortened list would not match.
const std::vector<std::pair<VeltoThemeName, std::string>> tintRows{
    {VeltoThemeName::veltoDark, "0xF6F7F8, 0xF0F3F5, 0xE6EAED, 0xD5DADF, 0xC2CAD1, 0xA8B2BB"},
    {VeltoThemeName::veltoLight, "0x11151A, 0x1A2026, 0x25292E, 0x394149, 0x4F5963, 0x68727C"},
    {VeltoThemeName::githubLight, "0x1F2328, 0x1F2328, 0x1F2328, 0x1F2328, 0x1F2328, 0x59636E"},
    {VeltoThemeName::githubDark, "0xF0F6FC, 0xF0F6FC, 0xF0F6FC, 0xF0F6FC, 0xF0F6FC, 0x9198A1"},
    {VeltoThemeName::tessarwick, "0xF3F8FC, 0xF3F8FC, 0xDCECFF, 0xC9DEF4, 0xB8CDE1, 0x9BA9B7"},
};

// Typography: velto pair, GitHub pair, tessarwick.
const std::vector<std::array<std::string, 4>> typographyRows{
    {"bodyName", "\"AvenirNext-Regular\"", "\".AppleSystemUIFont\"", "\"Avenir Next\""},
    {"bodyBoldName", "\"AvenirNext-DemiBold\"", "\".AppleSystemUIFontDemi\"", "\"Avenir Next Bold\""},
    {"bodyItalicName", "\"AvenirNext-Italic\"", "\".AppleSystemUIFontItalic\"", "\"Avenir Next Italic\""},
    {"displayRegularNames", "\"AvenirNext-Regular\", \"Avenir Next\"", "\".AppleSystemUIFont\"", "\"Avenir Next Medium\", \"Avenir Next\""},
    {"displayBoldNames", "\"AvenirNext-DemiBold\", \"Avenir Next Demi Bold\"", "\".AppleSystemUIFontDemi\"", "\"AvenirNext-Heavy\", \"Avenir Next Heavy\", \"AvenirNext-Bold\", \"Avenir Next Bold\""},
    {"monoName", "\"JetBrainsMonoNL-Light\"", "\"JetBrainsMonoNL-Light\"", "\"JetBrainsMonoNL-Light\""},
    {"monoBoldName", "\"JetBrainsMonoNL-Bold\"", "\"JetBrainsMonoNL-Bold\"", "\"JetBrainsMonoNL-Bold\""},
    {"labelName", "\"AvenirNext-Medium\"", "\".AppleSystemUIFontMedium\"", "\"Avenir Next Bold\""},
    {"mathName", "\"STIX Two Math\"", "\"STIX Two Math\"", "\"STIX Two Math\""},
    {"canvasBodySize", "12", "16", "15"},
    {"canvasHeadingSizes", "27, 20.5, 17, 15, 13.75, 12.75", "32, 24, 20, 16, 14, 13.6", "30, 22.5, 18.3, 15.75, 14.4, 13.2"},
    {"canvasMonoSize", "11", "13.6", "13"},
    {"canvasLabelSize", "11.5", "12", "12"},
    {"canvasMathSize", "19", "19", "19"},
};

// The standard rhythm, every field in order.
const std::vector<std::pair<std::string, std::string>> standardRhythmRows{
    {"pageSideMargin", "28"},
    {"pageTopMargin", "24"},
    {"maximumColumnWidth", "1026"},
    {"indentStep", "22"},
    {"pdfIndentStep", "18"},
    {"pdfBodyPointSize", "11"},
    {"bodyLineHeightFactor", "1.2"},
    {"codeLineHeightFactor", "1.55"},
    {"blockGap", "1/2"},
    {"authoredBlankLineHeight", "1/1"},
    {"quotePaddingEm", "0.72"},
    {"smallScriptScale", "0.7"},
    {"footnoteChipScale", "0.72"},
    {"footnoteChipRaise", "0.28"},
    {"superscriptRaise", "0.33"},
    {"subscriptDrop", "0.15"},
    {"inlineCodeHorizontalPaddingEm", "7/25"},
    {"inlineCodeChipAlpha", "0.08"},
    {"linkUnderlineAlpha", "0.38"},
    {"highlightAlpha", "0.3"},
    {"headingRuleOffset", "6"},
    {"quoteBarWidth", "3.5"},
    {"quoteBarInset", "4"},
    {"calloutBarWidth", "3"},
    {"pdfQuoteBarAlpha", "0.5"},
    {"codeSurfacePadding", "10"},
    {"codeSurfaceRadius", "9"},
    {"codeSurfaceBorderAlpha", "0.2"},
    {"codeInsetSpaces", "2"},
    {"codeSurfaceReserve", "1/2"},
    {"htmlSurfaceRadius", "4"},
    {"tableCellPaddingXEm", "4/5"},
    {"tableCellPaddingYEm", "3/5"},
    {"tableMinimumContentEm", "8/15"},
    {"tableHeaderBandAlpha", "0.105"},
    {"tableZebraAlpha", "0.025"},
    {"pictureRadius", "7"},
    {"panelPadding", "14"},
    {"panelAccentBarWidth", "4"},
    {"panelAccentBarRadius", "2"},
    {"panelLabelHeight", "22"},
    {"panelLabelChipRadius", "6"},
    {"panelRadius", "8"},
    {"caretWidth", "2"},
    {"caretBlinkOnDuration", "0.5"},
    {"caretBlinkFadeOutDuration", "0.125"},
    {"caretBlinkOffDuration", "0.25"},
    {"caretBlinkFadeInDuration", "0.125"},
    {"findMatchAlpha", "0.35"},
    {"inputtingAlpha", "0.16"},
    {"previewMinimumBodyPoints", "10"},
    {"thumbnailMinimumBodyPoints", "8"},
    {"tokenEstimateHorizontalPadding", "8"},
    {"tokenEstimateVerticalPadding", "4"},
    {"tokenEstimateBottomInset", "12"},
    {"tokenEstimateTrailingInset", "12"},
    {"tokenEstimateCornerRadius", "7"},
    {"tokenEstimateBackgroundAlpha", "0.82"},
    {"tokenEstimateTextAlpha", "0.82"},
};

// Fields where a pair differs: standard and tessarwick, velto pair, GitHub pair.
const std::vector<std::array<std::string, 4>> rhythmDifferenceRows{
    {"pageSideMargin", "28", "32", "45"},
    {"pageTopMargin", "24", "22", "45"},
    {"maximumColumnWidth", "1026", "760", "890"},
    {"indentStep", "22", "22", "32"},
    {"bodyLineHeightFactor", "1.2", "1.22", "1.5"},
    {"codeLineHeightFactor", "1.55", "1.42", "1.45"},
    {"blockGap", "1/2", "1/3", "5/12"},
    {"authoredBlankLineHeight", "1/1", "1/2", "1/2"},
    {"quotePaddingEm", "0.72", "0.72", "0"},
    {"smallScriptScale", "0.7", "0.7", "0.75"},
    {"footnoteChipScale", "0.72", "0.72", "0.75"},
    {"footnoteChipRaise", "0.28", "0.28", "0.5"},
    {"superscriptRaise", "0.33", "0.33", "0.5"},
    {"subscriptDrop", "0.15", "0.15", "0.25"},
    {"inlineCodeHorizontalPaddingEm", "7/25", "1/2", "2/5"},
    {"inlineCodeChipAlpha", "0.08", "0.08", "0.12"},
    {"linkUnderlineAlpha", "0.38", "0.38", "0"},
    {"highlightAlpha", "0.3", "0.3", "0.18"},
    {"headingRuleOffset", "6", "4", "5"},
    {"quoteBarWidth", "3.5", "3.5", "4"},
    {"quoteBarInset", "4", "4", "0"},
    {"calloutBarWidth", "3", "3", "4"},
    {"pdfQuoteBarAlpha", "0.5", "0.5", "1"},
    {"codeSurfacePadding", "10", "10", "16"},
    {"codeSurfaceRadius", "9", "9", "6"},
    {"codeSurfaceBorderAlpha", "0.2", "0.08", "0"},
    {"codeSurfaceReserve", "1/2", "1/2", "1/1"},
    {"htmlSurfaceRadius", "4", "4", "6"},
    {"tableCellPaddingXEm", "4/5", "3/5", "13/16"},
    {"tableCellPaddingYEm", "3/5", "2/5", "3/8"},
    {"tableMinimumContentEm", "8/15", "8/15", "1/2"},
    {"tableHeaderBandAlpha", "0.105", "0.105", "0"},
    {"tableZebraAlpha", "0.025", "0.025", "0.04"},
    {"pictureRadius", "7", "7", "0"},
    {"panelPadding", "14", "14", "16"},
    {"panelAccentBarRadius", "2", "2", "0"},
    {"panelLabelHeight", "22", "22", "24"},
    {"panelRadius", "8", "8", "6"},
    {"previewMinimumBodyPoints", "10", "9", "10"},
    {"thumbnailMinimumBodyPoints", "8", "7.5", "8"},
};

// Themes in the column order of colourRows. The colour test uses a theme's index here to find its
// column, so the two orders must change together: tessarwick has index 4 and its colours sit in
// cell 5, because cell 0 holds the key. The typography and rhythm tests only loop over this list
// and find their columns through familyColumn.
constexpr std::array<VeltoThemeName, 5> tableOrder{VeltoThemeName::veltoDark, VeltoThemeName::veltoLight,
                                                   VeltoThemeName::githubLight, VeltoThemeName::githubDark,
                                                   VeltoThemeName::tessarwick};

// Column of a theme in the typography and rhythm tables (after the key).
std::size_t familyColumn(VeltoThemeName name) {
    // Both members of a pair map to one column, which lets them share a single set of expected
    // values. There is no default label, so compilers that check enum switches can warn when a new
    // theme has no case. rhythmColumn is computed from these numbers, so changing them affects
    // both tables.
    switch (name) {
    case VeltoThemeName::veltoDark:
    case VeltoThemeName::veltoLight: return 1;
    case VeltoThemeName::githubLight:
    case VeltoThemeName::githubDark: return 2;
    case VeltoThemeName::tessarwick: return 3;
    }
    // Reached only for a value that is none of the enumerators above. Column 0 holds the field
    // name, so the typography test would compare such a theme with the key text rather than with
    // another theme's value.
    return 0;
}

// Column of a theme in the rhythm difference table (after the key).
std::size_t rhythmColumn(VeltoThemeName name) { return familyColumn(name) % 3 + 1; }

// Fetches each definition once and reads all 33 roles from it. For githubLight the column is 2, so
// its hairline is compared with cell 3, "0xD1D9E0". The comparison is on text, so a translucent
// colour must match the table's spelling too, as in "0x34414C, alpha 0.11" for veltoLight.
TEST(VeltoThemeCatalog, ColoursMatchTheTables) {
    for (std::size_t column = 0; column < tableOrder.size(); ++column) {
        VeltoThemeDefinition definition = VeltoThemeCatalog::definition(tableOrder[column]);
        for (const auto& row : colourRows) {
            // Only tessarwick has empty cells, for its 14 code roles. An empty cell is no expected
            // value, so it is passed over here; the next test compares that theme's code palette
            // with the Darcula scheme instead.
            if (row[column + 1].empty()) {
                continue;
            }
            SCOPED_TRACE(std::string(rawValue(tableOrder[column])) + " " + row[0]);
            EXPECT_EQ(describeField(definition, row[0]), row[column + 1]);
        }
    }
}

// Compares the palette with wiredProvenance position by position, so the two lists must agree in
// the order of their roles and not merely in their contents.
TEST(VeltoThemeCatalog, TessarwickCodeColoursAreTheWiredDarculaColours) {
    auto palette = VeltoThemeCatalog::definition(VeltoThemeName::tessarwick).codePalette();
    // A size mismatch must stop the test, since the loop uses one index for both lists and would
    // read past the end of a shorter wiredProvenance.
    ASSERT_EQ(palette.size(), VeltoDarculaScheme::wiredProvenance.size());
    for (std::size_t index = 0; index < palette.size(); ++index) {
        SCOPED_TRACE(palette[index].role);
        EXPECT_EQ(palette[index].role, VeltoDarculaScheme::wiredProvenance[index].slot);
        EXPECT_EQ(palette[index].color, VeltoDarculaScheme::wiredProvenance[index].color);
    }
    // The operator colour is read from its own field, so this check holds whatever the palette
    // contains.
    EXPECT_EQ(VeltoThemeCatalog::definition(VeltoThemeName::tessarwick).codeOperator,
              VeltoDarculaScheme::Wired::operatorSymbol);
}

TEST(VeltoThemeCatalog, HeadingTintsMatchTheTable) {
    for (const auto& [name, tints] : tintRows) {
        SCOPED_TRACE(std::string(rawValue(name)));
        auto definition = VeltoThemeCatalog::definition(name);
        // Must hold before the optional is dereferenced below. A definition may have no tints at
        // all, but the five built-in themes are all expected to have them.
        ASSERT_TRUE(definition.headingTints.has_value());
        EXPECT_EQ(describe(*definition.headingTints), tints);
    }
}

// Checks 14 fields for each of the five themes. Members of a pair are compared with the same cell,
// so a typography change to one needs the same change to the other. For githubDark familyColumn
// gives 2, so canvasBodySize must read "16".
TEST(VeltoThemeCatalog, TypographyMatchesTheTable) {
    for (VeltoThemeName name : tableOrder) {
        auto definition = VeltoThemeCatalog::definition(name);
        for (const auto& row : typographyRows) {
            SCOPED_TRACE(std::string(rawValue(name)) + " " + row[0]);
            auto expected = row[familyColumn(name)];
            EXPECT_EQ(describeField(definition.typography, row[0]), expected);
        }
    }
}

// Ties standardRhythmRows to the field list that fieldKeys reports: a field added, removed,
// renamed or moved fails here until the table follows. The next test depends on this, because it
// takes its keys from the same table and would not look at a field the table lacks.
TEST(VeltoThemeCatalog, StandardRhythmHasEveryFieldInOrder) {
    auto keys = testing::fieldKeys<VeltoRhythm>();
    // Equal sizes are needed before one index can be used for both lists.
    ASSERT_EQ(keys.size(), standardRhythmRows.size());
    for (std::size_t index = 0; index < keys.size(); ++index) {
        SCOPED_TRACE(standardRhythmRows[index].first);
        EXPECT_EQ(keys[index], standardRhythmRows[index].first);
        EXPECT_EQ(describeField(VeltoRhythm::standard, standardRhythmRows[index].first),
                  standardRhythmRows[index].second);
    }
}

// Checks every key of standardRhythmRows for each theme, not just those that differ. caretWidth
// has no row in rhythmDifferenceRows, so it must read "2" in all five themes, and an unlisted
// change to it would fail.
TEST(VeltoThemeCatalog, RhythmsDifferFromTheStandardOnlyWhereListed) {
    for (VeltoThemeName name : tableOrder) {
        auto rhythm = VeltoThemeCatalog::definition(name).rhythm;
        for (const auto& [key, standardValue] : standardRhythmRows) {
            SCOPED_TRACE(std::string(rawValue(name)) + " " + key);
            // Starts as the standard value and is replaced only when a row with the same key is
            // found, so keys in rhythmDifferenceRows must be spelled exactly as in
            // standardRhythmRows.
            std::string expected = standardValue;
            for (const auto& row : rhythmDifferenceRows) {
                if (row[0] == key) {
                    // The standard value is written in both tables, and this keeps the two copies
                    // equal when one of them is edited.
                    EXPECT_EQ(row[1], standardValue);
                    // This table puts the standard and tessarwick first, so rhythmColumn turns the
                    // family columns 1, 2, 3 into 2, 3, 1. For pageSideMargin, veltoDark gives 1 %
                    // 3 + 1 = 2 and expects "32", githubLight gives 2 % 3 + 1 = 3 and expects
                    // "45", and tessarwick gives 3 % 3 + 1 = 1 and expects "28".
                    expected = row[rhythmColumn(name)];
                }
            }
            EXPECT_EQ(describeField(rhythm, key), expected);
        }
    }
    // Compares the whole objects, so this result does not rest on how describeField writes a
    // value.
    EXPECT_EQ(VeltoThemeCatalog::definition(VeltoThemeName::tessarwick).rhythm, VeltoRhythm::standard);
}

// Partners differ in appearance but must share typography and rhythm, so that going from light to
// dark leaves fonts, sizes and spacing alone. Tessarwick has no partner and is checked only for
// its appearance.
TEST(VeltoThemeCatalog, AppearancesAndPairs) {
    using enum VeltoThemeName;
    const std::pair<VeltoThemeName, VeltoAppearance> appearances[] = {
        {veltoDark, VeltoAppearance::dark},   {veltoLight, VeltoAppearance::light},
        {githubLight, VeltoAppearance::light}, {githubDark, VeltoAppearance::dark},
        {tessarwick, VeltoAppearance::dark},
    };
    for (const auto& [name, appearance] : appearances) {
        EXPECT_EQ(VeltoThemeCatalog::definition(name).appearance, appearance) << rawValue(name);
    }
    for (auto [first, second] : {std::pair{veltoDark, veltoLight}, std::pair{githubLight, githubDark}}) {
        auto a = VeltoThemeCatalog::definition(first);
        auto b = VeltoThemeCatalog::definition(second);
        EXPECT_EQ(a.typography, b.typography);
        EXPECT_EQ(a.rhythm, b.rhythm);
    }
}

// Reads a few fields directly, so these checks do not depend on the text helpers or on finding the
// right column. The width of 760 is the velto value, not the standard 1026.
TEST(VeltoThemeCatalog, ExamplesFromTheThemeTables) {
    auto veltoDark = VeltoThemeCatalog::definition(VeltoThemeName::veltoDark);
    EXPECT_EQ(veltoDark.appearance, VeltoAppearance::dark);
    EXPECT_EQ(veltoDark.background.packedRGB(), 0x111418u);
    EXPECT_EQ(veltoDark.typography.bodyName, "AvenirNext-Regular");
    EXPECT_EQ(veltoDark.typography.canvasBodySize, 12);
    EXPECT_EQ(veltoDark.rhythm.maximumColumnWidth, 760);

    auto githubLight = VeltoThemeCatalog::definition(VeltoThemeName::githubLight);
    // Levels count from 1, so level 2 is the second tint in the githubLight row and level 6 the
    // last. Level 8 lies past the end and must give the last tint again rather than fail.
    EXPECT_EQ(githubLight.headingTint(2).packedRGB(), 0x1F2328u);
    EXPECT_EQ(githubLight.headingTint(6).packedRGB(), 0x59636Eu);
    EXPECT_EQ(githubLight.headingTint(8).packedRGB(), 0x59636Eu);
}

// A caller may edit a definition it was given without changing what other callers hold or what the
// catalog returns later.
TEST(VeltoThemeCatalog, DefinitionsAreIndependentCopies) {
    auto first = VeltoThemeCatalog::definition(VeltoThemeName::githubDark);
    auto second = VeltoThemeCatalog::definition(VeltoThemeName::githubDark);
    EXPECT_EQ(first, second);
    first.background = VeltoThemeColorToken::fromRGB(0x123456);
    // Empties the list but leaves the optional set. Editing a list as well as a plain colour shows
    // that the two copies do not share the list's storage.
    first.headingTints->clear();
    EXPECT_NE(first, second);
    // Comparing the untouched copy with a fresh lookup shows that the edits reached neither of
    // them.
    EXPECT_EQ(second, VeltoThemeCatalog::definition(VeltoThemeName::githubDark));
}

// With following off, the selection is returned whatever the system appearance is. With it on, the
// result is the member of the selected pair that matches the system, which may be the selection
// itself, as for githubDark under dark. Tessarwick stays selected even under a light system, so a
// caller cannot assume that the result has the system's appearance.
TEST(VeltoThemeCatalog, ResolvedName) {
    using enum VeltoThemeName;
    struct Case {
        const char* label;
        VeltoThemeName selected;
        bool follows;
        VeltoAppearance system;
        VeltoThemeName expected;
    };
    const Case cases[] = {
        {"not following keeps the selection", githubLight, false, VeltoAppearance::dark, githubLight},
        {"not following keeps a dark theme", veltoDark, false, VeltoAppearance::light, veltoDark},
        {"github light under dark", githubLight, true, VeltoAppearance::dark, githubDark},
        {"github dark under light", githubDark, true, VeltoAppearance::light, githubLight},
        {"github dark under dark", githubDark, true, VeltoAppearance::dark, githubDark},
        {"velto dark under light", veltoDark, true, VeltoAppearance::light, veltoLight},
        {"velto light under dark", veltoLight, true, VeltoAppearance::dark, veltoDark},
        {"tessarwick has no light member", tessarwick, true, VeltoAppearance::light, tessarwick},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(VeltoThemeCatalog::resolvedName(c.selected, c.follows, c.system), c.expected);
    }
}

} // namespace
} // namespace velto
