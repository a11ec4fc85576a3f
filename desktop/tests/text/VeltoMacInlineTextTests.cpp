/*
 * Turns short Markdown strings into display lines and checks the text, runs and attributes that
 * come out. An InlineBand holds the source, concealed ranges, run table, code colours and
 * measurer; a test asks it for a line over a byte range and passes that line to attributed() for
 * the styled text or to projection() for the offset map. The band is shared, changeable state:
 * concealment, code colours and the image cache's natural size must be set before the calls that
 * should see them. Byte ranges are half-open, and layout widths count 65536 units to the point.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "InlineTextTestSupport.hpp"
#include "desktop/fonts/VeltoFontResolver.hpp"
#include "markdown/base/Utf16.hpp"

namespace velto {
namespace {

using testing::InlineBand;
using testing::lightTheme;
using testing::runTexts;
using Inline = EditorInlineRunStyle;
namespace InlineText = VeltoMacInlineText;

// Stands in the text for an image or for one side of a code chip's padding, so each of these takes
// exactly one UTF-16 unit.
constexpr char16_t placeholder = VeltoAttributedLine::placeholderCharacter;

class VeltoMacInlineTextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureGuiApplication(); }
};

// The attributed line and the projection of the same arguments show one string.
void expectSameString(const InlineBand& band, const EditorDisplayLine& line) {
    // Offsets mapped by the projection can be used on the attributed line only while both strings
    // match unit for unit.
    EXPECT_EQ(band.attributed(line).text(), band.projection(line).string);
}

TEST_F(VeltoMacInlineTextTest, LinesShowTheirUnconcealedText) {
    struct Case {
        const char* label;
        std::string markdown;
        std::optional<ByteRange> range; // the whole text when absent
        std::vector<ByteRange> concealed;
        std::u16string shown;
    };
    // In the first case the ranges overlap, and together 0 to 3 and 2 to 6 cover all six bytes, so
    // nothing is left. A CR LF pair becomes one space, not two, and a lone CR also becomes one.
    const std::vector<Case> cases = {
        {"concealed line", "hidden", std::nullopt, {{0, 3}, {2, 6}}, u""},
        {"CR LF and lone CR", "a\r\nb\rc", std::nullopt, {}, u"a b c"},
        {"emphasis markers hidden", "a *b* c", std::nullopt, {}, u"a b c"},
        {"entity and emoji substituted", "&amp; :smile:", std::nullopt, {}, u"& \U0001F604"},
        {"part of a line", "one two three", ByteRange{4, 7}, {}, u"two"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        InlineBand band(c.markdown);
        // An empty list means the case keeps the band's own concealment, which is what hides the
        // asterisks in the emphasis case.
        if (!c.concealed.empty()) band.concealed = c.concealed;
        const auto line = c.range ? band.line(*c.range) : band.wholeLine();
        EXPECT_EQ(band.attributed(line).text(), c.shown);
        expectSameString(band, line);
    }
    // Line ends keep their full length in the source.
    InlineBand crlf("a\r\nb");
    // The source has four bytes and the shown text "a b" three units. Byte 3, the "b", therefore
    // maps to unit 2, and unit 2 maps back past both line-end bytes to 3.
    const auto projection = crlf.projection(crlf.wholeLine());
    EXPECT_EQ(projection.renderedOffset(3, crlf.source), 2u);
    EXPECT_EQ(projection.sourceOffset(2, crlf.source), 3u);
}

// A chip is three runs: a spacer for the opening backtick, the code, and a spacer for the closing
// one. With the plain text on both sides that makes five runs.
TEST_F(VeltoMacInlineTextTest, CodeChipsArePaddedAndGrouped) {
    InlineBand band("x `code` y");
    const auto line = band.attributed(band.wholeLine());
    ASSERT_EQ(line.text(), (std::u16string{u"x "} + placeholder + u"code" + placeholder + u" y"));
    const auto& runs = line.runs();
    ASSERT_EQ(runs.size(), 5u);
    const double padding = lightTheme().rhythm.inlineCodeHorizontalPadding(band.measurer.codeFont().size);
    // The chip's runs share a group number equal to the byte offset of the opening backtick, here
    // 2. Reading through the key's member pointer also checks that the key names the same field as
    // the direct access used for the outer runs.
    for (std::size_t i : {1, 2, 3}) {
        EXPECT_TRUE(runs[i].attributes.*InlineText::inlineCodeChipKey.field) << i;
        EXPECT_EQ(runs[i].attributes.*InlineText::inlineCodeGroupKey.field, std::optional<uint64_t>(2)) << i;
    }
    // Only the last number is set: the spacer adds width but no height of its own.
    EXPECT_EQ(runs[1].placeholder, (VeltoPlaceholderMetrics{0, 0, padding}));
    EXPECT_EQ(runs[3].placeholder, (VeltoPlaceholderMetrics{0, 0, padding}));
    EXPECT_EQ(runs[2].attributes.font, band.measurer.codeFont());
    EXPECT_EQ(runs[2].attributes.foreground, VeltoColors::qColor(lightTheme().inlineCodeText));
    for (std::size_t i : {0, 4}) {
        EXPECT_FALSE(runs[i].attributes.inlineCodeChip) << i;
        EXPECT_FALSE(runs[i].attributes.inlineCodeGroup) << i;
    }

    // Over two lines: the leading spacer on the first, the trailing on the last.
    InlineBand split("`ab cd`");
    const auto first = split.attributed(split.line({0, 4}));
    const auto last = split.attributed(split.line({4, 7}));
    EXPECT_EQ(first.text(), (std::u16string{placeholder} + u"ab "));
    EXPECT_EQ(last.text(), (std::u16string{u"cd"} + placeholder));
    // The opening backtick is at byte 0, so both lines carry group 0. That shared number is what
    // ties the two halves of a broken chip together.
    for (const auto* attributed : {&first, &last}) {
        for (const auto& run : attributed->runs()) EXPECT_EQ(run.attributes.inlineCodeGroup, std::optional<uint64_t>(0));
    }
    expectSameString(split, split.line({0, 4}));
    expectSameString(split, split.line({4, 7}));
}

TEST_F(VeltoMacInlineTextTest, InlineImagesArePlacedOnceWhenReady) {
    InlineBand band("![alt](a.png) z");
    // Loading: the image shows as its text.
    EXPECT_EQ(band.attributed(band.wholeLine()).text(), u"alt z");
    expectSameString(band, band.wholeLine());

    // The cache is asked again on the next call, so setting a natural size here is enough to turn
    // the text into a picture.
    band.blocks->cache->natural = QSize(40, 20);
    auto line = band.wholeLine();
    // 400 points in layout units, wide enough for the 40-point picture to keep its natural size.
    line.width = 400 * 65536;
    const auto ready = band.attributed(line);
    ASSERT_EQ(ready.text(), (std::u16string{placeholder} + u" z"));
    const auto& image = ready.runs().front();
    // A picture of 40 by 20 stands on the baseline: 20 above it, 0 below, 40 wide.
    EXPECT_EQ(image.placeholder, (VeltoPlaceholderMetrics{20, 0, 40}));
    ASSERT_TRUE(image.attributes.*InlineText::inlineImageKey.field);
    EXPECT_EQ(image.attributes.inlineImage->size(), QSizeF(40, 20));
    EXPECT_EQ(image.attributes.font, band.measurer.font(EditorTextStyle::body));

    // Concealment splitting the construct into two pieces still places one image.
    band.concealed = {{0, 2}, {3, 4}, {5, 13}};
    // Bytes 2 to 3 and 4 to 5 of the alternative text stay visible as separate pieces. The first
    // piece places the picture for the whole construct and the second must add nothing, or the
    // placeholder would appear twice.
    EXPECT_EQ(band.attributed(line).text(), (std::u16string{placeholder} + u" z"));
    expectSameString(band, line);
}

// A picture that arrives once it has been asked for: the first answer is
// its placeholder, every later one the picture.
struct ArrivingImageCache final : VeltoMacImageCache {
    int asked = 0;
    VeltoImageCacheAnswer image(std::string_view destination, const std::optional<std::string>&, double,
                                VeltoRemoteImageAuthorization) override {
        // The counter is raised after the comparison, so only the first request sees 0. The answer
        // therefore depends on how often the cache is asked, which exposes a caller that asks
        // twice for one line.
        if (asked++ == 0) return VeltoImageCacheAnswer::loadingText("Loading " + std::string(destination));
        QImage image(QSize(40, 20), QImage::Format_ARGB32);
        image.fill(Qt::red);
        return VeltoImageCacheAnswer::readyImage(VeltoImage::bitmap(image));
    }
};

// The accessor is const yet returns a cache that can change, because a const shared pointer does
// not make the object it points to const.
struct ArrivingBlocks final : VeltoMacRichBlocks {
    std::shared_ptr<ArrivingImageCache> cache = std::make_shared<ArrivingImageCache>();
    VeltoMacImageCache& imageCache() const override { return *cache; }
};

TEST_F(VeltoMacInlineTextTest, LineAndProjectionAgreeWhenAPictureArrivesMeanwhile) {
    InlineBand band("![alt](a.png) z");
    auto blocks = std::make_shared<ArrivingBlocks>();
    // This measurer replaces the band's own so that image requests reach the arriving cache.
    const VeltoMacTextMeasurer measurer(lightTheme(), testing::metricsOf(lightTheme()), std::nullopt,
                                        VeltoRemoteImageAuthorization::withheld, blocks);
    auto line = band.wholeLine();
    line.width = 400 * 65536;
    const InlineText::LineArguments arguments{line,       band.concealed, band.runTable,  band.source,
                                              lightTheme(), measurer,     band.baseColor, band.codeColors};
    // One call yields both results from one walk. Had the line and the projection each asked the
    // cache, the first would have met the placeholder and the second the picture, and their
    // strings would differ.
    const auto both = InlineText::projectedLine(arguments);
    EXPECT_EQ(both.line.text(), u"alt z") << "the walk met the placeholder";
    EXPECT_EQ(both.line.text(), both.projection.string);
    // Walked again, both meet the picture.
    const auto later = InlineText::projectedLine(arguments);
    EXPECT_EQ(later.line.text(), (std::u16string{placeholder} + u" z"));
    EXPECT_EQ(later.line.text(), later.projection.string);
    // One unit is the picture and the other is the text " z" after it.
    ASSERT_EQ(later.projection.units.size(), 2u);
    EXPECT_TRUE(later.projection.units.front().isImage);
}

// Simple scripts are laid out as raised or lowered runs within the line. A formula that cannot be
// shown this way falls back to its own source without the dollar signs, in one unscaled run.
TEST_F(VeltoMacInlineTextTest, InlineMathRendersScriptsOrFallsBack) {
    struct Case {
        const char* label;
        std::string markdown;
        std::u16string shown;
        std::vector<double> baselineFactors; // per run, × the line face size
        std::vector<double> sizeFactors;
    };
    // For a 10-point line face, the "2" of x^2 is set at 7 points and raised by 3.3, and the "i"
    // of x_i is lowered by 1.5. In the row exponent both letters share one run, so three shown
    // characters still give two runs.
    const std::vector<Case> cases = {
        {"superscript", "$x^2$", u"x2", {0, 0.33}, {1, 0.7}},
        {"subscript", "$x_i$", u"xi", {0, -0.15}, {1, 0.7}},
        {"row exponent", "$e^{ab}$", u"eab", {0, 0.33}, {1, 0.7}},
        {"fraction falls back", "$\\frac{a}{b}$", u"\\frac{a}{b}", {0}, {1}},
        {"unparsable falls back", "$x^$", u"x^", {0}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        InlineBand band(c.markdown);
        const auto line = band.wholeLine();
        const auto attributed = band.attributed(line);
        EXPECT_EQ(attributed.text(), c.shown);
        expectSameString(band, line);
        const double size = band.measurer.font(EditorTextStyle::body).size;
        // This must stop the test on a mismatch, because the loop below indexes the factor lists
        // by run number.
        ASSERT_EQ(attributed.runs().size(), c.baselineFactors.size());
        for (std::size_t i = 0; i < attributed.runs().size(); ++i) {
            const auto& attributes = attributed.runs()[i].attributes;
            EXPECT_NEAR(attributes.baselineOffset, c.baselineFactors[i] * size, 1e-9) << i;
            EXPECT_NEAR(attributes.font.size, c.sizeFactors[i] * size, 1e-9) << i;
        }
    }
}

// The cache stores failures as well as parsed formulas, so an unparsable text costs one entry
// however often it is asked for.
TEST_F(VeltoMacInlineTextTest, InlineMathOutcomesAreCachedPerMeasurer) {
    VeltoInlineMathCache cache;
    EXPECT_TRUE(cache.parsed("x^2").has_value());
    EXPECT_FALSE(cache.parsed("\\frac{").has_value());
    EXPECT_FALSE(cache.parsed("\\frac{").has_value()); // a failure stays one
    EXPECT_EQ(cache.size(), 2u);
    // Starting at the current size of 2 adds x_2, x_3 and so on, all new texts, which brings the
    // cache exactly to its limit without passing it.
    for (std::size_t i = cache.size(); i < VeltoInlineMathCache::limit; ++i) cache.parsed("x_" + std::to_string(i));
    EXPECT_EQ(cache.size(), VeltoInlineMathCache::limit);
    // A new text that meets a full cache empties it first and is then stored alone, hence a size
    // of 1.
    cache.parsed("y");
    EXPECT_EQ(cache.size(), 1u);
    // With the cache switched off, parsing still answers, but nothing is kept, not even the
    // earlier "y".
    cache.setEnabled(false);
    EXPECT_TRUE(cache.parsed("z").has_value());
    EXPECT_EQ(cache.size(), 0u);

    // Lines parse through their measurer's cache.
    InlineBand band("$a^2$ and $b_c$");
    // The returned line is dropped; only its effect on the measurer's cache matters, one entry for
    // each of the two formulas.
    band.attributed(band.wholeLine());
    EXPECT_EQ(band.measurer.inlineMathCache().size(), 2u);
}

TEST_F(VeltoMacInlineTextTest, RunAttributesFollowTheStyle) {
    // The text is empty because only the band's measurer is needed here.
    const InlineBand band("");
    const auto& theme = lightTheme();
    const auto& rhythm = theme.rhythm;
    // The caller's colour, which must come back as the foreground for styles that bring no text
    // colour of their own.
    const VeltoColor base{0.1, 0.2, 0.3, 1};
    const auto color = [](const VeltoThemeColorToken& token, std::optional<double> alpha = std::nullopt) {
        return std::optional<QColor>(VeltoColors::qColor(VeltoColors::color(token, alpha)));
    };
    const auto body = EditorTextStyle::body;
    // The measured face is already scaled down. Dividing its size by the scale recovers the line's
    // size, which the raise is a fraction of: with a scale of 0.75, a 12-point chip gives back 16,
    // and the raise multiplies that 16.
    const double chipSize = band.measurer.face(body, Inline::footnoteChip).size;
    const double smallSize = band.measurer.face(body, Inline::superscript).size;
    struct Case {
        const char* label;
        EditorInlineRunStyle style;
        std::optional<QColor> foreground;
        std::optional<QColor> background;
        VeltoUnderlineStyle underline;
        double baseline;
    };
    // When styles combine, the link decides the text colour and adds its underline while the chip
    // keeps its background and raise. A subscript has a negative offset because positive values
    // move text up.
    const std::vector<Case> cases = {
        {"plain", {}, color(base), std::nullopt, VeltoUnderlineStyle::none, 0},
        {"link", Inline::link, color(theme.link), std::nullopt, VeltoUnderlineStyle::single, 0},
        {"highlight", Inline::highlight, color(base), color(theme.warmAccent, rhythm.highlightAlpha),
         VeltoUnderlineStyle::none, 0},
        {"footnote chip", Inline::footnoteChip, color(theme.mutedText), color(theme.codeBackground),
         VeltoUnderlineStyle::none, chipSize / rhythm.footnoteChipScale * rhythm.footnoteChipRaise},
        {"footnote chip that is a link", {Inline::footnoteChip, Inline::link}, color(theme.link),
         color(theme.codeBackground), VeltoUnderlineStyle::single,
         chipSize / rhythm.footnoteChipScale * rhythm.footnoteChipRaise},
        {"superscript", Inline::superscript, color(base), std::nullopt, VeltoUnderlineStyle::none,
         smallSize / rhythm.smallScriptScale * rhythm.superscriptRaise},
        {"subscript", Inline::subscripted, color(base), std::nullopt, VeltoUnderlineStyle::none,
         -(smallSize / rhythm.smallScriptScale * rhythm.subscriptDrop)},
        {"underline", Inline::underline, color(base), std::nullopt, VeltoUnderlineStyle::single, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto attributes = InlineText::runAttributes(c.style, body, theme, band.measurer, base);
        EXPECT_EQ(attributes.font, band.measurer.face(body, c.style));
        EXPECT_EQ(attributes.foreground, c.foreground);
        EXPECT_EQ(attributes.background, c.background);
        EXPECT_EQ(attributes.underline, c.underline);
        EXPECT_NEAR(attributes.baselineOffset, c.baseline, 1e-9);
    }
    const auto link = InlineText::runAttributes(Inline::link, body, theme, band.measurer, base);
    // The underline takes the link colour with an alpha of its own, so it is checked apart from
    // the foreground.
    EXPECT_EQ(link.underlineColor, color(theme.link, rhythm.linkUnderlineAlpha));
    EXPECT_TRUE(InlineText::runAttributes(Inline::strikethrough, body, theme, band.measurer, base).strikethrough);
}

TEST_F(VeltoMacInlineTextTest, CodeBlockLinesAreColouredByToken) {
    InlineBand band("```c\nint x = 1;\n```\n");
    // The opening fence and its line end take bytes 0 to 4, so the ten bytes of code run from 5 to
    // 15, without the line end after them.
    const ByteRange code{5, 15};
    // Without tokens here the line would take the uncoloured path and the colour checks below
    // would test the wrong thing.
    ASSERT_FALSE(band.codeColors.tokens(code).empty());
    const auto coloured = band.attributed(band.line(code, EditorTextStyle::code));
    EXPECT_EQ(coloured.text(), u"int x = 1;");
    // The set drops repeated colours, so a size above 1 shows that at least two tokens were
    // coloured differently.
    std::set<QRgb> colours;
    for (const auto& run : coloured.runs()) {
        EXPECT_EQ(run.attributes.font, band.measurer.codeFont());
        colours.insert(run.attributes.foreground->rgba());
        EXPECT_FALSE(run.attributes.background);
    }
    EXPECT_GT(colours.size(), 1u);
    expectSameString(band, band.line(code, EditorTextStyle::code));

    // Without colours: the styled-run path in the code face and the caller's colour.
    band.codeColors = {};
    const auto plain = band.attributed(band.line(code, EditorTextStyle::code));
    EXPECT_EQ(plain.text(), u"int x = 1;");
    for (const auto& run : plain.runs()) {
        EXPECT_EQ(run.attributes.font, band.measurer.codeFont());
        EXPECT_EQ(run.attributes.foreground, VeltoColors::qColor(band.baseColor));
    }
}

TEST_F(VeltoMacInlineTextTest, HelpersOfTheWalk) {
    struct Case {
        ByteRange range;
        std::vector<ByteRange> excluded;
        std::vector<ByteRange> uncovered;
    };
    // Excluded ranges may come unsorted, overlap or reach outside the range. In the second case 2
    // to 4 and 3 to 5 merge into 2 to 5 and 8 to 12 is cut at 10, which leaves 0 to 2 and 5 to 8.
    // An empty range gives no pieces, not one empty piece.
    const std::vector<Case> cases = {
        {{0, 10}, {}, {{0, 10}}},
        {{0, 10}, {{8, 12}, {2, 4}, {3, 5}}, {{0, 2}, {5, 8}}},
        {{5, 10}, {{0, 6}, {9, 20}}, {{6, 9}}},
        {{0, 4}, {{0, 4}}, {}},
        {{4, 4}, {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(InlineText::uncoveredRanges(c.range, c.excluded), c.uncovered);

    struct Extent {
        ByteRange link;
        std::vector<ByteRange> concealed;
        std::optional<ByteRange> visible;
    };
    // The extent runs from the first visible byte to the last, so a hidden byte in the middle, as
    // 3 to 4 in the second case, does not split it. A link with nothing visible has no extent.
    const std::vector<Extent> extents = {
        {{0, 11}, {{0, 1}, {5, 11}}, ByteRange{1, 5}},
        {{0, 11}, {{0, 1}, {3, 4}, {5, 11}}, ByteRange{1, 5}},
        {{4, 8}, {}, ByteRange{4, 8}},
        {{4, 8}, {{0, 9}}, std::nullopt},
        {{4, 4}, {}, std::nullopt},
    };
    for (const Extent& e : extents) EXPECT_EQ(InlineText::visibleExtent(e.link, e.concealed), e.visible);

    const InlineBand band("a\r\n\xFF**b** &amp;");
    // This helper gets neither concealment nor run table, so it only turns the CR LF into a space
    // and the ill-formed byte into U+FFFD.
    EXPECT_EQ(InlineText::displayText({0, 4}, band.source), "a \xEF\xBF\xBD");
    // The asterisks are now hidden and the entity is substituted. The expected string is written
    // in two literals because "b" is a hexadecimal digit and would otherwise be read as part of
    // the escape before it.
    EXPECT_EQ(InlineText::renderedText({0, band.source.byteCount()}, band.concealed, band.runTable, band.source),
              "a \xEF\xBF\xBD" "b &");
}

} // namespace
} // namespace velto
