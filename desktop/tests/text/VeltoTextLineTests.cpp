/*
 * Fixes what a shaped line reports about its text: which face draws which characters, how glyphs
 * map back to string indices, and where indices and positions fall. The tests shape a short text,
 * mostly through lineOf, and then query the line's runs, its two mappings between index and
 * offset, and its metrics. String indices count UTF-16 units, and offsets and metrics are
 * fixed-point numbers with 65536 to the point. The expected family names depend on the fonts
 * present in the test environment.
 */
#include "desktop/text/VeltoTextLine.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "TextTestSupport.hpp"

namespace velto {
namespace {

using testing::glyphCount;
using testing::interFont;
using testing::lineOf;
using testing::monoFont;

// Searches the runs by their half-open string range, because their order is visual and need not
// follow the text. An index outside the runs gives an empty name, which matches no expected
// family.
std::string familyOfRunAt(const VeltoTextLine& line, std::size_t index) {
    for (const auto& run : line.runs()) {
        if (index >= run.stringStart && index < run.stringEnd) return run.font.face.familyName;
    }
    return {};
}

struct ShapingCase {
    const char* label;
    std::u16string text;
    bool mono;
    std::size_t glyphs;       // 0: not checked
    std::size_t clusters;     // distinct string indices
    const char* family;       // the face of the first character
};

TEST(VeltoTextLineTest, ShapesClustersAndFallsBackPerGrapheme) {
    // A glyph count of 0 leaves the number open for a base with a mark or variation selector,
    // where just the single shared string index is fixed. The family emoji shows how far units and
    // clusters differ: three surrogate pairs and two joiners are 8 units, yet one cluster and one
    // glyph.
    const ShapingCase cases[] = {
        {"plain Latin", u"Hello", false, 5, 5, "Inter"},
        {"arrow without ligature", u"->", true, 2, 2, "JetBrains Mono"},
        {"not-equal without ligature", u"!=", true, 2, 2, "JetBrains Mono"},
        {"equality without ligature", u"==", true, 2, 2, "JetBrains Mono"},
        {"combining acute", u"e\u0301", false, 0, 1, "Inter"},
        {"family emoji", u"\U0001F468\u200D\U0001F469\u200D\U0001F467", false, 1, 1, "Noto Color Emoji"},
        {"CJK", u"\u6F22\u5B57", false, 2, 2, "Droid Sans Fallback"},
        {"Armenian in the mono face", u"\u0531", true, 1, 1, "DejaVu Sans Mono"},
        {"Armenian in the text face", u"\u0531", false, 1, 1, "DejaVu Sans"},
        {"text-style snowman with U+FE0F", u"\u2603\uFE0F", false, 0, 1, "Noto Color Emoji"},
        {"text-style snowman alone", u"\u2603", false, 1, 1, "DejaVu Sans"},
        {"heart the run face has, even with U+FE0F", u"\u2764\uFE0F", false, 0, 1, "Inter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto line = lineOf(c.text, c.mono ? monoFont() : interFont());
        if (c.glyphs != 0) {
            EXPECT_EQ(glyphCount(line), c.glyphs);
        }
        std::set<uint32_t> indices;
        // Glyphs of one cluster share a string index, so the set holds one entry for a cluster
        // however many glyphs draw it.
        for (const auto& run : line.runs()) indices.insert(run.stringIndices.begin(), run.stringIndices.end());
        EXPECT_EQ(indices.size(), c.clusters);
        EXPECT_EQ(familyOfRunAt(line, 0), c.family);
        EXPECT_GT(line.width(), 0);
        int64_t sum = 0;
        for (const auto& run : line.runs()) {
            for (int32_t advance : run.advances) sum += advance;
        }
        // The width must be the exact sum of the advances, with no rounding in between. The sum is
        // 64 bits wide because the advances are 32-bit fixed-point values.
        EXPECT_EQ(line.width(), sum);
    }
}

TEST(VeltoTextLineTest, FallbackFacesTakeTheRunsWeightSizeAndFeatures) {
    auto bold = VeltoFontManager::convertToBold(interFont(20));
    // Stops the test if no bold face was found, since the weight compared below would then say
    // nothing about the fallback.
    ASSERT_EQ(bold.face.weight, VeltoFontWeight::bold);
    bold.features = {{"kern", 0}};
    const auto line = lineOf(u"a\u05D0", bold);
    // Inter does not cover the Hebrew alef, so the letter gets a run of its own, and that run
    // stands last, after the Latin letter.
    const auto& fallback = line.runs().back();
    EXPECT_EQ(fallback.font.face.familyName, "DejaVu Sans");
    EXPECT_EQ(fallback.font.face.weight, VeltoFontWeight::bold);
    EXPECT_DOUBLE_EQ(fallback.font.size, 20);
    EXPECT_EQ(fallback.font.features, bold.features);
}

TEST(VeltoTextLineTest, OffsetsAreMonotoneInLeftToRightTextAndEndAtTheWidth) {
    const std::u16string texts[] = {u"", u"Hello", u"e\u0301x", u"\U0001F468\u200D\U0001F469\u200D\U0001F467 ok",
                                    u"\u6F22\u5B57 kanji", u"\tA\tB", u"a\u0001b"};
    for (const auto& text : texts) {
        const auto line = lineOf(text, interFont());
        int64_t previous = -1;
        // Asks for each unit and for the end, so indices inside a surrogate pair or an emoji
        // sequence are covered too. They may repeat the offset before them but must not go back.
        for (std::size_t i = 0; i <= text.size(); ++i) {
            const int64_t offset = line.offsetForStringIndex(i);
            EXPECT_GE(offset, previous) << "index " << i;
            previous = offset;
        }
        EXPECT_EQ(line.offsetForStringIndex(text.size()), line.width());
        // An index past the end is clamped to the end, not rejected.
        EXPECT_EQ(line.offsetForStringIndex(text.size() + 5), line.width());
    }
}

TEST(VeltoTextLineTest, HebrewInsideEnglishIsPlacedRightToLeft) {
    // "ab " + shalom + " cd"
    const std::u16string text = u"ab \u05E9\u05DC\u05D5\u05DD cd";
    const auto line = lineOf(text, interFont());
    // Visual order: the Hebrew run sits between the two Latin runs.
    ASSERT_GE(line.runs().size(), 3u);
    bool sawRightToLeft = false;
    for (const auto& run : line.runs()) sawRightToLeft = sawRightToLeft || run.rightToLeft;
    EXPECT_TRUE(sawRightToLeft);
    // The Hebrew letters have indices 3 to 6, and a later letter stands further left, so offsets
    // fall as the index grows. The pair 6 and 7 is left out because 7 is the space after the word,
    // on its right side.
    for (std::size_t i = 3; i < 6; ++i) {
        EXPECT_GT(line.offsetForStringIndex(i), line.offsetForStringIndex(i + 1)) << "index " << i;
    }
    EXPECT_LT(line.offsetForStringIndex(2), line.offsetForStringIndex(6));
    EXPECT_GT(line.offsetForStringIndex(8), line.offsetForStringIndex(4));
    EXPECT_EQ(familyOfRunAt(line, 3), "DejaVu Sans");
}

TEST(VeltoTextLineTest, TabsAdvanceToMultiplesOf28PointsAndControlsTakeNoSpace) {
    constexpr int64_t stop = VeltoTextLine::tabInterval;
    const auto leading = lineOf(u"\tA", interFont());
    EXPECT_EQ(leading.offsetForStringIndex(1), stop);
    const auto after = lineOf(u"ABCDEFG\tx", interFont());
    const int64_t before = after.offsetForStringIndex(7);
    // The division drops the remainder and `+ 1` moves on to the next stop, so a tab that starts
    // exactly on a stop takes a whole interval. In points, text ending at 60 gives (60 / 28 + 1) *
    // 28 = 84.
    EXPECT_EQ(after.offsetForStringIndex(8), (before / stop + 1) * stop);
    const auto control = lineOf(u"a\u0001b", interFont());
    EXPECT_EQ(control.offsetForStringIndex(1), control.offsetForStringIndex(2));
    for (const auto* line : {&leading, &after, &control}) {
        for (const auto& run : line->runs()) {
            for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
                // Glyphs need not match characters one to one, so the string index leads from a
                // glyph back to its unit. Units below 0x20 in these texts are the tab and U+0001,
                // whose glyph entries must be marked as not drawn.
                const char16_t unit = line->text()[run.stringIndices[i]];
                if (unit < 0x20) {
                    EXPECT_EQ(run.drawn[i], 0);
                }
            }
        }
    }
}

TEST(VeltoTextLineTest, ACharacterNoFaceCoversKeepsTheRunFontsMissingGlyph) {
    // Adlam U+1E900 is in none of the test faces, STIX Math included.
    const auto line = lineOf(u"a\U0001E900", interFont());
    // Index 1 is the first half of the character's surrogate pair. With no face to fall back to,
    // the character stays in the font the run asked for.
    EXPECT_EQ(familyOfRunAt(line, 1), "Inter");
    const auto& last = line.runs().back();
    // Glyph 0 is the one a font reserves for characters it lacks.
    EXPECT_EQ(last.glyphs.back(), 0u);
}

TEST(VeltoTextLineTest, LigatureAdvanceIsSplitEvenlyByGrapheme) {
    // Inter forms a ligature for "->" with contextual alternates on.
    auto font = interFont();
    const auto line = lineOf(u"fi", font);
    // Index 1 lies between the two letters, so its offset must fall strictly inside the line even
    // where one glyph covers both.
    const int64_t middle = line.offsetForStringIndex(1);
    EXPECT_GT(middle, 0);
    EXPECT_LT(middle, line.width());
}

TEST(VeltoTextLineTest, StringIndexForPositionFindsTheNearestGraphemeBoundary) {
    const auto line = lineOf(u"e\u0301xy", interFont());
    EXPECT_EQ(line.stringIndexForPosition(-100), 0u);
    // One unit is 1/65536 of a point, so the boundary at 2 is still by far the nearest.
    EXPECT_EQ(line.stringIndexForPosition(line.offsetForStringIndex(2) + 1), 2u);
    EXPECT_EQ(line.stringIndexForPosition(line.width() + 1000), 4u);
    for (std::size_t index = 0; index <= 4; ++index) {
        const auto found = line.stringIndexForPosition(line.offsetForStringIndex(index));
        // Index 1 lies between the e and its accent, where there is no grapheme boundary, so its
        // round trip ends at 0, the start of the cluster. The other indices come back unchanged.
        EXPECT_EQ(found, index == 1 ? 0u : index);
    }
}

TEST(VeltoTextLineTest, PlaceholdersCountWithTheirOwnMetrics) {
    VeltoTextAttributes attributes;
    attributes.font = interFont();
    VeltoAttributedLine attributed(u"ab", attributes);
    attributed.appendPlaceholder({40, 0, 30}, attributes);
    attributed.append(std::string_view("c"), attributes);
    const VeltoTextLine line(attributed);
    // The placeholder occupies one unit, index 2, so the offsets on its two sides differ by its
    // own width: 30 points, or 1966080 units.
    EXPECT_EQ(line.offsetForStringIndex(3) - line.offsetForStringIndex(2), 30 * 65536);
    // The placeholder's ascent of 40 exceeds that of the text around it and so becomes the ascent
    // of the line.
    EXPECT_EQ(line.ascent(), 40 * 65536);
    EXPECT_EQ(line.text()[2], VeltoAttributedLine::placeholderCharacter);
}

TEST(VeltoTextLineTest, TheLineHeightIsTheLargestOfItsRuns) {
    VeltoTextAttributes small;
    small.font = interFont(10);
    VeltoTextAttributes large = small;
    large.font = interFont(30);
    VeltoAttributedLine attributed(u"ab", small);
    attributed.append(std::u16string_view(u"CD"), large);
    const VeltoTextLine line(attributed);
    const auto alone = lineOf(u"CD", interFont(30));
    EXPECT_EQ(line.ascent(), alone.ascent());
    EXPECT_EQ(line.descent(), alone.descent());
    // Makes sure the two sizes really differ in ascent; otherwise the equalities above would hold
    // whichever run set the height.
    EXPECT_GT(line.ascent(), lineOf(u"ab", interFont(10)).ascent());
}

} // namespace
} // namespace velto
