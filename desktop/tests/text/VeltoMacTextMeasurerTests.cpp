/*
 * Checks the measurer that turns text, inline images and rich blocks into layout lengths of 65536
 * units to the point. Text goes from a source range or string, through a face chosen by line and
 * inline style, to a shaped width kept in a cache. Images and rich blocks go through a
 * VeltoMacRichBlocks object, replaced here by fakes that return set answers and record what they
 * were asked. A fake's answer must be set before the measuring call, and its records describe only
 * the latest one.
 */
#include "desktop/text/VeltoMacTextMeasurer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "TextTestSupport.hpp"
#include "desktop/fonts/VeltoFontResolver.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"
#include "markdown/base/Utf8.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"

namespace velto {
namespace {

using Inline = EditorInlineRunStyle;

// Takes the sizes from the definition itself, so a measurer built with these metrics agrees with
// its typography unless a test sets the two apart.
StyleMetricsID metricsFor(const VeltoThemeDefinition& definition, double zoom = 1.0) {
    return StyleMetricsID(VeltoThemeName::githubLight, definition.appearance, definition.typography.canvasBodySize,
                          zoom, 1, definition.typography.canvasMonoSize);
}

VeltoMacTextMeasurer measurerFor(const VeltoThemeDefinition& definition,
                                 std::shared_ptr<const VeltoMacRichBlocks> blocks = VeltoMacRichBlocks::standard()) {
    return VeltoMacTextMeasurer(definition, metricsFor(definition), std::nullopt,
                                VeltoRemoteImageAuthorization::withheld, std::move(blocks));
}

VeltoThemeDefinition standardDefinition() { return VeltoThemeCatalog::definition(VeltoThemeName::githubLight); }

// A source that fails the test when it is read.
class UnreadableSource final : public MarkdownSource {
public:
    // A length above the tested offsets keeps the empty ranges within bounds, so a zero width
    // cannot come from clamping.
    uint64_t byteCount() const override { return 100; }
    uint64_t generation() const override { return 0; }
    ByteWindow bytes(ByteRange range) const override {
        ADD_FAILURE() << "the source was read";
        // ADD_FAILURE records the failure and carries on, so a window must still be returned.
        return ByteWindow::empty(range.lowerBound);
    }
    std::optional<uint64_t> scanForward(uint64_t, BytePredicate) const override { return std::nullopt; }
    std::optional<uint64_t> scanBackward(uint64_t, BytePredicate) const override { return std::nullopt; }
    std::optional<ByteWindow> contiguousBytes(ByteRange range) const override {
        ADD_FAILURE() << "the source was read";
        return ByteWindow::empty(range.lowerBound);
    }
};

// A source that answers three bytes a window and nothing contiguous.
class WindowedSource final : public MarkdownSource {
public:
    explicit WindowedSource(std::string text) : text_(std::move(text)) {}
    uint64_t byteCount() const override { return text_.size(); }
    uint64_t generation() const override { return 0; }
    ByteWindow bytes(ByteRange range) const override {
        const uint64_t lower = std::min<uint64_t>(range.lowerBound, text_.size());
        // Each answer is cut to three bytes, whatever was asked: a request for 2 to 20 yields 2 to
        // 5, and the caller has to come back for the rest.
        const uint64_t upper = std::min<uint64_t>({range.upperBound, text_.size(), lower + 3});
        // A start at or past the end of the text gives an empty window, which is how a reader
        // learns that no more bytes will come.
        if (upper <= lower) return ByteWindow::empty(lower);
        return {ByteRange{lower, upper}, Utf8::bytesOf(text_).subspan(lower, upper - lower), 0};
    }
    std::optional<uint64_t> scanForward(uint64_t, BytePredicate) const override { return std::nullopt; }
    std::optional<uint64_t> scanBackward(uint64_t, BytePredicate) const override { return std::nullopt; }

private:
    std::string text_;
};

class VeltoMacTextMeasurerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureGuiApplication(); }
};

TEST_F(VeltoMacTextMeasurerTest, EmptyRangesAreZeroWithoutReadingTheSource) {
    const auto measurer = measurerFor(standardDefinition());
    const UnreadableSource source;
    // The three calls use separate lines in body and code style, with and without an inline style;
    // each must answer before touching the source.
    EXPECT_EQ(measurer.width(ByteRange{5, 5}, source, EditorTextStyle::body), 0);
    EXPECT_EQ(measurer.width(ByteRange{5, 5}, source, EditorTextStyle::body, Inline::bold), 0);
    EXPECT_EQ(measurer.width(ByteRange{7, 7}, source, EditorTextStyle::code, Inline{}), 0);
}

TEST_F(VeltoMacTextMeasurerTest, WidthsAreTheShapedLineWidthsAndShareOneCache) {
    const auto measurer = measurerFor(standardDefinition());
    const std::string text = "Layout width";
    const BufferMarkdownSource source(Utf8::bytesOf("xx" + text));
    // The range skips the two leading bytes, which shows that the width belongs to the range and
    // not to the whole source.
    const int32_t fromSource = measurer.width(ByteRange{2, 2 + text.size()}, source, EditorTextStyle::body);
    EXPECT_EQ(fromSource, testing::lineOf(u"Layout width", measurer.bodyFont()).width());
    EXPECT_EQ(measurer.width(text, EditorTextStyle::body, Inline{}), fromSource);
    // An equal font object shares the entry.
    const VeltoFont copy = measurer.bodyFont();
    EXPECT_EQ(measurer.width(text, copy), fromSource);
    // Three requests, by source range, by string and style, and by string and font, led to one
    // shaping. The cache therefore goes by the text and the font's value, not by the way the
    // request came in.
    EXPECT_EQ(measurer.widthComputationsForTesting(), 1u);
    // spaceWidth goes through the same cache.
    EXPECT_EQ(measurer.spaceWidth(EditorTextStyle::body), measurer.width(" ", measurer.bodyFont()));
    EXPECT_EQ(measurer.widthComputationsForTesting(), 2u);
    // The empty string is measured, not short-cut.
    EXPECT_EQ(measurer.width(std::string_view(), EditorTextStyle::body, Inline{}), 0);
    // An empty string passed directly takes a cache entry like any other text, unlike an empty
    // source range.
    EXPECT_EQ(measurer.widthComputationsForTesting(), 3u);
}

TEST_F(VeltoMacTextMeasurerTest, TextSpreadOverWindowsIsGatheredWhole) {
    const auto measurer = measurerFor(standardDefinition());
    const WindowedSource source("> Gathered \xCE\xB1\xCE\xB2 text, clamped");
    // Read in steps of three from byte 2, a window ends at byte 14, in the middle of the two-byte
    // beta at 13 to 15. Decoding each window alone would damage that letter, so the bytes must be
    // joined before they are decoded.
    EXPECT_EQ(measurer.width(ByteRange{2, 20}, source, EditorTextStyle::body, Inline::italic),
              measurer.width("Gathered \xCE\xB1\xCE\xB2 text", measurer.bodyItalicFont()));
    // A range past the end measures the bytes that exist.
    EXPECT_EQ(measurer.width(ByteRange{22, 500}, source, EditorTextStyle::code),
              measurer.width("clamped", measurer.codeFont()));
}

TEST_F(VeltoMacTextMeasurerTest, IllFormedBytesMeasureAsTheirRepairedText) {
    const auto measurer = measurerFor(standardDefinition());
    // The byte C3 announces a two-byte character, but the parenthesis after it cannot continue
    // one, so the decoder has to replace it.
    const std::string bytes = "ab\xC3(cd";
    const BufferMarkdownSource source(Utf8::bytesOf(bytes));
    const std::string repaired = Utf8::decodeReplacingInvalid(Utf8::bytesOf(bytes));
    EXPECT_EQ(measurer.width(ByteRange{0, bytes.size()}, source, EditorTextStyle::body),
              measurer.width(repaired, measurer.bodyFont()));
    // The range and the repaired string count as one computation, so the cache holds the text
    // after repair, not the raw bytes.
    EXPECT_EQ(measurer.widthComputationsForTesting(), 1u);
    EXPECT_EQ(measurer.width(bytes, EditorTextStyle::body, Inline{}), measurer.width(repaired, measurer.bodyFont()));
}

TEST_F(VeltoMacTextMeasurerTest, AFullWidthCacheIsEmptiedBeforeTheNextNewText) {
    const auto measurer = measurerFor(standardDefinition());
    // The decimal numbers are all different, so each adds one entry and the loop ends exactly at
    // the limit.
    for (std::size_t i = 0; i < VeltoMacTextMeasurer::widthCacheLimit; ++i) {
        measurer.width(std::to_string(i), measurer.codeFont());
    }
    EXPECT_EQ(measurer.widthCacheCountForTesting(), VeltoMacTextMeasurer::widthCacheLimit);
    measurer.width("0", measurer.codeFont()); // a hit leaves it full
    EXPECT_EQ(measurer.widthCacheCountForTesting(), VeltoMacTextMeasurer::widthCacheLimit);
    // The whole cache is dropped, not just its oldest entry, and the new text is then stored
    // alone.
    measurer.width("new text", measurer.codeFont());
    EXPECT_EQ(measurer.widthCacheCountForTesting(), 1u);
}

TEST_F(VeltoMacTextMeasurerTest, FacesFollowTheLineAndInlineStyles) {
    const auto definition = standardDefinition();
    const auto measurer = measurerFor(definition);
    const auto& rhythm = definition.rhythm;
    const VeltoFont heading2 = measurer.headingFont(2);
    const VeltoFont code = measurer.codeFont();
    struct Case {
        const char* label;
        EditorTextStyle style;
        Inline inlineStyle;
        VeltoFont expected;
    };
    // Code wins over the line's style, so bold code in a heading uses the bold code face and not a
    // heading face. A footnote chip wins over superscript, and only one scale is applied, not
    // both. Link, highlight and strikethrough leave the face alone, since they are drawn by other
    // attributes. Heading levels outside 1 to 6 are brought to the nearest end, so 9 becomes 6 and
    // 0 becomes 1.
    const Case cases[] = {
        {"plain body", EditorTextStyle::body, Inline{}, measurer.bodyFont()},
        {"bold italic body", EditorTextStyle::body, {Inline::bold, Inline::italic},
         VeltoFontManager::convertToItalic(measurer.bodyBoldFont())},
        {"italic body", EditorTextStyle::body, Inline::italic, measurer.bodyItalicFont()},
        {"bold heading", EditorTextStyle::heading(2), Inline::bold, VeltoFontManager::convertToBold(heading2)},
        {"bold code in body", EditorTextStyle::body, {Inline::code, Inline::bold}, measurer.codeBoldFont()},
        {"bold in a code line", EditorTextStyle::code, Inline::bold, measurer.codeBoldFont()},
        {"bold code in heading", EditorTextStyle::heading(1), {Inline::code, Inline::bold}, measurer.codeBoldFont()},
        {"italic code", EditorTextStyle::body, {Inline::code, Inline::italic}, VeltoFontManager::convertToItalic(code)},
        {"chip and superscript", EditorTextStyle::body, {Inline::footnoteChip, Inline::superscript},
         VeltoFontManager::convertToSize(measurer.bodyFont(), measurer.bodyFont().size * rhythm.footnoteChipScale)},
        {"subscript", EditorTextStyle::body, Inline::subscripted,
         VeltoFontManager::convertToSize(measurer.bodyFont(), measurer.bodyFont().size * rhythm.smallScriptScale)},
        {"link and highlight", EditorTextStyle::body, {Inline::link, Inline::highlight, Inline::strikethrough},
         measurer.bodyFont()},
        {"heading level 9", EditorTextStyle::heading(9), Inline{}, measurer.headingFont(6)},
        {"heading level 0", EditorTextStyle::heading(0), Inline{}, measurer.headingFont(1)},
        {"table header", EditorTextStyle::tableHeader, Inline{}, measurer.bodyBoldFont()},
        {"composing", EditorTextStyle::composing, Inline{}, measurer.bodyBoldFont()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(measurer.face(c.style, c.inlineStyle), c.expected);
    }
    // If no separate italic face were found, the italic case above would compare two equal fonts
    // and prove nothing.
    EXPECT_NE(measurer.face(EditorTextStyle::body, Inline::italic), measurer.bodyFont());
    // Both styles use the bold body face, so their heights and spaces must agree as well.
    EXPECT_EQ(measurer.lineHeight(EditorTextStyle::tableHeader), measurer.lineHeight(EditorTextStyle::composing));
    EXPECT_EQ(measurer.spaceWidth(EditorTextStyle::tableHeader), measurer.spaceWidth(EditorTextStyle::composing));
}

TEST_F(VeltoMacTextMeasurerTest, FontsComeFromTheMetricsAndTypography) {
    auto definition = standardDefinition();
    // The values are set apart from the typography on purpose: body size 15, zoom 1.5 and a mono
    // size of 99. The body becomes 22.5 points, while the code size ignores the 99 and comes from
    // the typography times the zoom.
    const StyleMetricsID metrics(VeltoThemeName::githubLight, definition.appearance, 15, 1.5, 1, 99);
    const VeltoMacTextMeasurer measurer(definition, metrics, std::nullopt, VeltoRemoteImageAuthorization::withheld);
    EXPECT_DOUBLE_EQ(measurer.bodyFont().size, 15 * 1.5);
    EXPECT_DOUBLE_EQ(measurer.codeFont().size, definition.typography.canvasMonoSize * 1.5);
    EXPECT_DOUBLE_EQ(measurer.headingFont(1).size, definition.typography.canvasHeadingSizes[0] * 1.5);
    // The height is computed in points and rounded once, after the change to layout units, so no
    // fraction of a point is lost earlier.
    EXPECT_EQ(measurer.lineHeight(EditorTextStyle::code),
              std::lround(measurer.codeFont().size * definition.rhythm.codeLineHeightFactor * 65536));
    EXPECT_GT(measurer.lineHeight(EditorTextStyle::body), std::lround(measurer.bodyFont().size * 65536));

    // Only two heading sizes are given, so level 6 below has to use the last one, 20. The unknown
    // names force each role onto its system fallback.
    definition.typography.canvasHeadingSizes = {30, 20};
    definition.typography.bodyName = "No Such Face";
    definition.typography.bodyBoldName = "No Such Face Bold";
    definition.typography.displayBoldNames = {"Missing Display"};
    definition.typography.monoName = "Missing Mono";
    const VeltoMacTextMeasurer fallback(definition, metricsFor(definition), std::nullopt,
                                        VeltoRemoteImageAuthorization::withheld);
    EXPECT_EQ(fallback.bodyFont(), VeltoFontResolver::systemFont(fallback.bodyFont().size));
    // The bold fallback is derived from the body font already chosen, which keeps the two in one
    // family.
    EXPECT_EQ(fallback.bodyBoldFont(), VeltoFontManager::convertToBold(fallback.bodyFont()));
    EXPECT_EQ(fallback.headingFont(6), VeltoFontResolver::systemFont(20, VeltoFontWeight::bold));
    EXPECT_EQ(fallback.codeFont(), VeltoFontResolver::monospacedSystemFont(fallback.codeFont().size));
    EXPECT_GT(fallback.width("works", fallback.bodyFont()), 0);

    // With no sizes at all, a heading takes the body size instead of reading from an empty list.
    definition.typography.canvasHeadingSizes.clear();
    const VeltoMacTextMeasurer noHeadings(definition, metricsFor(definition), std::nullopt,
                                          VeltoRemoteImageAuthorization::withheld);
    EXPECT_DOUBLE_EQ(noHeadings.headingFont(3).size, noHeadings.bodyFont().size);
}

TEST_F(VeltoMacTextMeasurerTest, TheQuantizerSaturatesAndDropsNonPositiveLengths) {
    // NaN and infinity give 0, while a finite length that is too large saturates: 40000 points
    // would be 2621440000 units, above the 2147483647 an int32_t can hold. In the plain case 1.5
    // times 65536 is 98304.
    const std::pair<double, int32_t> cases[] = {
        {-3, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 0},
        {0, 0},
        {40000, INT32_MAX},
        {1.5, 98304},
        {0.5 / 65536, 1}, // half a unit rounds away from zero
    };
    for (const auto& [points, expected] : cases) EXPECT_EQ(VeltoMacTextMeasurer::quantized(points), expected) << points;
}

// Fakes of the image cache and rich block rendering.
struct FakeImageCache final : VeltoMacImageCache {
    // While this is empty the cache answers with text; once set, it answers with a picture of that
    // size.
    std::optional<QSize> natural;
    // Starts at a value no test expects, so a request that never reached the cache shows up.
    double askedWidth = -1;
    VeltoImageCacheAnswer image(std::string_view destination, const std::optional<std::string>&, double width,
                                VeltoRemoteImageAuthorization) override {
        askedWidth = width;
        if (!natural) return VeltoImageCacheAnswer::placeholderText(std::string(destination));
        // The sides are held at 1 or more while the picture is made; a size with an empty side is
        // then replaced by a null image, which gives an answer that is ready but has no size.
        QImage image(std::max(1, natural->width()), std::max(1, natural->height()), QImage::Format_ARGB32);
        if (natural->width() <= 0 || natural->height() <= 0) image = QImage();
        return VeltoImageCacheAnswer::readyImage(VeltoImage::bitmap(image));
    }
};

struct FakeRichBlocks final : VeltoMacRichBlocks {
    std::optional<Kind> kind;
    Rendered rendered;
    // Recorded from a const method, hence mutable.
    mutable double renderedWidth = 0;
    // Starts on a mode that no test expects, so finding screen or pdf later proves that the
    // measurer passed it on.
    mutable RichContentRenderMode renderedTarget = RichContentRenderMode::quickLook;
    std::shared_ptr<FakeImageCache> cache = std::make_shared<FakeImageCache>();

    std::optional<Kind> detectKind(const SyntaxSpan&, std::span<const SyntaxSpan>, const MarkdownSource&,
                                   const std::optional<std::string>&) const override {
        return kind;
    }
    Rendered render(const Kind&, double width, const VeltoTheme&, VeltoRemoteImageAuthorization,
                    RichContentRenderMode target) const override {
        renderedWidth = width;
        renderedTarget = target;
        return rendered;
    }
    VeltoMacImageCache& imageCache() const override { return *cache; }
};

TEST_F(VeltoMacTextMeasurerTest, InlineImagesUseTheCacheAndTheDisplaySize) {
    auto blocks = std::make_shared<FakeRichBlocks>();
    const auto measurer = measurerFor(standardDefinition(), blocks);
    // Hints carry layout units, so the points used in the table are converted here.
    const auto hintWidth = [](int32_t points) { return EditorImageSizeHint{points * 65536, std::nullopt}; };
    struct Case {
        const char* label;
        std::optional<QSize> natural;
        int32_t maximumWidth;
        std::optional<EditorImageSizeHint> hint;
        double askedWidth;
        std::optional<EditorLayoutBox> box;
    };
    // A maximum of 0 or less is replaced by 679 points. A picture of 1000 by 500 then shrinks by
    // 0.679 to 679 by 339.5, and the half point is the 32768 in its height. A hint can make a
    // picture smaller but not larger than its natural size: 100 asked of a 40-point picture stays
    // 40. Text answers and empty pictures have no box.
    const Case cases[] = {
        {"placeholder", std::nullopt, 0, std::nullopt, 679, std::nullopt},
        {"zero maximum uses 679", QSize(1000, 500), 0, std::nullopt, 679, EditorLayoutBox{679 * 65536, 339 * 65536 + 32768}},
        {"negative maximum uses 679", QSize(100, 50), -5, std::nullopt, 679, EditorLayoutBox{100 * 65536, 50 * 65536}},
        {"maximum in layout units", QSize(400, 200), 200 * 65536, std::nullopt, 200,
         EditorLayoutBox{200 * 65536, 100 * 65536}},
        {"hinted width", QSize(400, 200), 0, hintWidth(100), 679, EditorLayoutBox{100 * 65536, 50 * 65536}},
        {"hint above natural", QSize(40, 20), 0, hintWidth(100), 679, EditorLayoutBox{40 * 65536, 20 * 65536}},
        {"empty image", QSize(0, 0), 0, std::nullopt, 679, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        blocks->cache->natural = c.natural;
        EXPECT_EQ(measurer.inlineImageBox("a.png", EditorTextStyle::body, c.maximumWidth, c.hint), c.box);
        EXPECT_DOUBLE_EQ(blocks->cache->askedWidth, c.askedWidth);
        // Asked with a heading style, the width must still equal that of the body box: the line's
        // style does not change the picture's size.
        EXPECT_EQ(measurer.inlineImageWidth("a.png", EditorTextStyle::heading(1), c.maximumWidth, c.hint),
                  c.box ? std::optional<int32_t>(c.box->width) : std::nullopt);
    }
    // The width fits under the maximum, so nothing is scaled down, and 100000 points of height
    // overflow the layout range. The height must stop at the largest value and not wrap to a
    // negative one.
    blocks->cache->natural = QSize(10, 100000);
    const auto tall = measurer.inlineImageBox("tall.png", EditorTextStyle::body, 0, std::nullopt);
    ASSERT_TRUE(tall.has_value());
    EXPECT_EQ(tall->height, INT32_MAX);
}

TEST_F(VeltoMacTextMeasurerTest, RichBlocksAreMeasuredFromTheirRendering) {
    auto blocks = std::make_shared<FakeRichBlocks>();
    const auto measurer = measurerFor(standardDefinition(), blocks);
    const BufferMarkdownSource source(Utf8::bytesOf("$$x$$"));
    const SyntaxSpan block{};
    // The fake detects no kind yet, and a block without a kind has neither height nor box.
    EXPECT_EQ(measurer.richBlockHeight(block, {}, source, 300 * 65536), std::nullopt);
    EXPECT_EQ(measurer.richBlockBox(block, {}, source, 300 * 65536), std::nullopt);

    blocks->kind = VeltoMacRichBlocks::Kind{VeltoMacRichBlocks::Kind::Case::math, "x", {}, {}, {}};
    // Without panel padding the measured height is the content height alone: 80.25 points is 80
    // times 65536 plus a quarter unit of 16384.
    blocks->rendered.rhythm.panelPadding = 0;
    blocks->rendered.contentHeight = 80.25;
    EXPECT_EQ(measurer.richBlockHeight(block, {}, source, 300 * 65536), 80 * 65536 + 16384);
    // The width goes in as layout units and reaches the renderer in points.
    EXPECT_DOUBLE_EQ(blocks->renderedWidth, 300);
    EXPECT_EQ(blocks->renderedTarget, RichContentRenderMode::screen);
    EXPECT_EQ(measurer.richBlockBox(block, {}, source, 300 * 65536),
              (EditorLayoutBox{300 * 65536, 80 * 65536 + 16384}));

    // A bare image takes its display width; its kind's hint applies.
    blocks->kind = VeltoMacRichBlocks::Kind{VeltoMacRichBlocks::Kind::Case::image, "a.png", "", "/doc.md",
                                            EditorImageSizeHint{50 * 65536, std::nullopt}};
    blocks->rendered.image = VeltoImage::bitmap(QImage(200, 100, QImage::Format_ARGB32));
    blocks->rendered.contentHeight = 100;
    // The hint narrows the box to 50 points, but the height stays at the rendered content height
    // of 100; it is not scaled along with the width.
    EXPECT_EQ(measurer.richBlockBox(block, {}, source, 300 * 65536), (EditorLayoutBox{50 * 65536, 100 * 65536}));
    blocks->kind->sizeHint.reset();
    // Without a hint the 200-point picture is limited by the 150 points available.
    EXPECT_EQ(measurer.richBlockBox(block, {}, source, 150 * 65536), (EditorLayoutBox{150 * 65536, 100 * 65536}));
    // A negative width keeps its sign into the renderer; the box quantizes it to 0.
    blocks->rendered.image.reset();
    blocks->rendered.contentHeight = -4;
    EXPECT_EQ(measurer.richBlockBox(block, {}, source, -65536), (EditorLayoutBox{0, 0}));
    EXPECT_DOUBLE_EQ(blocks->renderedWidth, -1);
}

TEST_F(VeltoMacTextMeasurerTest, RichBlockTargetReachesTheRenderer) {
    auto blocks = std::make_shared<FakeRichBlocks>();
    auto measurer = measurerFor(standardDefinition(), blocks);
    const BufferMarkdownSource source(Utf8::bytesOf("$$x$$"));
    blocks->kind = VeltoMacRichBlocks::Kind{VeltoMacRichBlocks::Kind::Case::math, "x", {}, {}, {}};
    measurer.setRichBlockTarget(RichContentRenderMode::pdf);
    // The target is set before measuring, since rendering happens inside this call and takes the
    // mode in force at that moment.
    ASSERT_TRUE(measurer.richBlockHeight(SyntaxSpan{}, {}, source, 300 * 65536).has_value());
    EXPECT_EQ(blocks->renderedTarget, RichContentRenderMode::pdf);
}

TEST(VeltoMacRichBlocksTest, ImageDisplaySize) {
    // Builds hints in layout units from points, while the sizes compared below are in points.
    const auto hint = [](std::optional<int32_t> width, std::optional<int32_t> height) {
        return EditorImageSizeHint{width ? std::optional<int32_t>(*width * 65536) : std::nullopt,
                                   height ? std::optional<int32_t>(*height * 65536) : std::nullopt};
    };
    struct Case {
        const char* label;
        QSizeF natural;
        std::optional<EditorImageSizeHint> hint;
        double maximum;
        QSizeF expected;
    };
    // One hinted side sets the other by proportion: a height of 30 from 150 is a fifth, so 300
    // becomes 60. Two hinted sides are taken as they are, even if that distorts the picture. The
    // result never exceeds the natural width, and a positive maximum scales both sides, as 800 by
    // 600 to 400 by 300. A natural side of zero or less gives an empty size, which also keeps the
    // proportion from dividing by zero.
    const Case cases[] = {
        {"no natural width", {0, 10}, std::nullopt, 0, {0, 0}},
        {"natural", {300, 150}, std::nullopt, 0, {300, 150}},
        {"width hint", {300, 150}, hint(100, std::nullopt), 0, {100, 50}},
        {"both hinted", {300, 150}, hint(100, 100), 0, {100, 100}},
        {"height hint", {300, 150}, hint(std::nullopt, 30), 0, {60, 30}},
        {"wider than natural", {300, 150}, hint(600, std::nullopt), 0, {300, 150}},
        {"maximum", {300, 150}, std::nullopt, 150, {150, 75}},
        {"maximum above width", {300, 150}, std::nullopt, 1000, {300, 150}},
        {"scaled to a maximum of 400", {800, 600}, std::nullopt, 400, {400, 300}},
        {"maximum 0 is none", {800, 600}, std::nullopt, 0, {800, 600}},
        {"negative side", {800, -600}, std::nullopt, 400, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QSizeF size = VeltoMacRichBlocks::imageDisplaySize(c.natural, c.hint, c.maximum);
        EXPECT_DOUBLE_EQ(size.width(), c.expected.width());
        EXPECT_DOUBLE_EQ(size.height(), c.expected.height());
    }
}

} // namespace
} // namespace velto
