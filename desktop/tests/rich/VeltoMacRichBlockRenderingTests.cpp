/*
 * Renders formulas, diagrams and pictures through VeltoMacRichBlocks and compares the returned
 * Rendered values: typeset result or source fallback, label, failure and heights. The fixture's
 * renderer takes pictures from a recording fake cache, while formulas and diagrams go through the
 * real typesetters. Finished renders are counted with renderCacheCount; that cache is shared
 * between renderer instances, and the typesetters keep memory caches of their own, so the caches
 * are emptied before each test. Tests about time limits build further renderers with an artificial
 * clock, and the last one replays PDF output on a recording device.
 */
#include <gtest/gtest.h>

#include <QPainter>

#include <atomic>
#include <string>
#include <vector>

#include "desktop/rich/MathTypesetter.hpp"
#include "desktop/rich/RichBlockFailure.hpp"
#include "desktop/rich/mermaid/MermaidRenderer.hpp"
#include "desktop/tests/rich/RichBlocksTestSupport.hpp"
#include "desktop/text/VeltoMacTextMeasurer.hpp"

namespace velto {
namespace {

using testing::imageKind;
using testing::mathKind;
using testing::mermaidKind;
using Rendered = VeltoMacRichBlocks::Rendered;

constexpr auto withheld = VeltoRemoteImageAuthorization::withheld;
// LR lays the six linked nodes out in one row, so the drawing is much wider than tall and its
// width matters.
constexpr const char* flowchart = "graph LR\nA[Alpha]-->B[Beta]-->C[Gamma]-->D[Delta]-->E[Epsilon]-->F[Zeta]";

// An image cache that records what it was asked and has a picture ready
// or answers a placeholder.
struct AskedImageCache final : VeltoMacImageCache {
    // Unset answers a placeholder text; set, each later request gets a red bitmap of this size.
    // Tests switch it between renders.
    std::optional<QSize> natural;
    // One entry for each call, in call order, repeats included.
    std::vector<std::string> asked;
    VeltoImageCacheAnswer image(std::string_view destination, const std::optional<std::string>&, double,
                                VeltoRemoteImageAuthorization) override {
        // Logged before the answer is chosen, so requests that end in a placeholder are recorded
        // too. The other three arguments have no effect on the answer.
        asked.emplace_back(destination);
        if (!natural) return VeltoImageCacheAnswer::placeholderText("Loading " + std::string(destination));
        QImage image(*natural, QImage::Format_ARGB32);
        image.fill(Qt::red);
        return VeltoImageCacheAnswer::readyImage(VeltoImage::bitmap(image));
    }
};

// Inherits the constructors so that a test can hand in its own clock, and swaps in the recording
// cache by overriding imageCache().
struct AskedImageBlocks final : VeltoMacRichBlocks {
    using VeltoMacRichBlocks::VeltoMacRichBlocks;
    // Mutable because imageCache() is const yet has to hand out a reference that can be changed.
    mutable AskedImageCache cache;
    VeltoMacImageCache& imageCache() const override { return cache; }
};

class VeltoMacRichBlockRenderingTest : public ::testing::Test {
protected:
    // The application has to exist before anything is rendered, and the caches are cleared last so
    // that the warm-up formula leaves nothing behind.
    void SetUp() override {
        testing::ensureGuiApplication();
        // The process's first formula loads the fonts, which under the
        // sanitizers can take longer than a formula's whole time budget.
        render(mathKind("a"), 100);
        // Without these three calls the warm-up would count as a cached render, and a test could
        // be answered from an earlier test's typesetting.
        blocks.clearRenderCache();
        MathTypesetter::clearMemoryCache();
        MermaidRenderer::clearMemoryCache();
    }
    // Entries live longer than the fixture's renderer, since the cache is not its own; left in
    // place they would still be there for whatever renders next.
    void TearDown() override { blocks.clearRenderCache(); }

    // Theme and authorization are fixed here, so a cache entry made through this helper differs
    // from another by kind, width or target.
    Rendered render(const VeltoMacRichBlocks::Kind& kind, double width,
                    RichContentRenderMode target = RichContentRenderMode::screen) const {
        return blocks.render(kind, width, theme, withheld, target);
    }

    AskedImageBlocks blocks;
    const VeltoTheme& theme = testing::lightMaterialized();
    // Initialised from theme, so it must stay declared after it.
    const VeltoRhythm& rhythm = theme.rhythm;
};

// 400.4 and 399.6 both round to 400 and give one entry. The second call has to return the first
// one's result, not an equal new one beside it in the cache.
TEST_F(VeltoMacRichBlockRenderingTest, WidthsRoundingToOnePointShareARender) {
    const Rendered first = render(mathKind("x^2 + y^2"), 400.4);
    const Rendered second = render(mathKind("x^2 + y^2"), 399.6);
    ASSERT_TRUE(first.mathText);
    EXPECT_EQ(second.mathText, first.mathText);
    EXPECT_EQ(second.mathFrame, first.mathFrame);
    EXPECT_EQ(blocks.renderCacheCount(), 1u);
    EXPECT_FALSE(first.label);
    EXPECT_GE(first.contentHeight, VeltoMacRichBlocks::minimumContentHeight);
    // 400.5 rounds up to 401, which is a new key and so a second entry.
    render(mathKind("x^2 + y^2"), 400.5);
    EXPECT_EQ(blocks.renderCacheCount(), 2u);
}

TEST_F(VeltoMacRichBlockRenderingTest, FailuresRenderTheirSourceAsFallback) {
    // The brace is left open, so the formula cannot be parsed.
    const Rendered formula = render(mathKind("\\frac{a"), 400);
    EXPECT_FALSE(formula.mathText);
    EXPECT_EQ(formula.fallback, "\\frac{a");
    EXPECT_FALSE(formula.label);
    EXPECT_GE(formula.contentHeight, VeltoMacRichBlocks::minimumContentHeight);
    // A formula has no label, so its panel adds padding above and below the content and nothing
    // else.
    EXPECT_DOUBLE_EQ(formula.blockHeight(), formula.contentHeight + 2 * rhythm.panelPadding);

    const Rendered diagram = render(mermaidKind("pie\nnot a diagram we draw"), 400);
    EXPECT_FALSE(diagram.image);
    EXPECT_EQ(diagram.fallback, "pie\nnot a diagram we draw");
    EXPECT_EQ(diagram.label, "mermaid");
    EXPECT_GE(diagram.contentHeight, VeltoMacRichBlocks::minimumContentHeight);
    // A labelled panel is taller by panelLabelHeight than an unlabelled one with the same content.
    EXPECT_DOUBLE_EQ(diagram.blockHeight(),
                     diagram.contentHeight + 2 * rhythm.panelPadding + rhythm.panelLabelHeight);
}

TEST_F(VeltoMacRichBlockRenderingTest, FailuresSayWhy) {
    const struct {
        const char* label;
        VeltoMacRichBlocks::Kind kind;
        // The formula's full code is compared, but the diagram's is cut after KX-SYN-10, so codes
        // that differ in the last digit also pass.
        const char* messagePrefix;
        const char* descriptionPrefix;
    } cases[] = {
        {"a formula that does not parse", mathKind("\\frac{a"), "KX-SYN-201: ", "Math source fallback. KX-SYN-201: "},
        {"a diagram of an unknown kind", mermaidKind("pie\nnot a diagram we draw"), "KX-SYN-10",
         "Mermaid source fallback. KX-SYN-10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto failure = render(c.kind, 400).failure;
        // Asserted, not expected, because the lines below dereference it.
        ASSERT_TRUE(failure);
        EXPECT_TRUE(failure->message.starts_with(c.messagePrefix)) << failure->message;
        EXPECT_TRUE(failure->accessibilityDescription.starts_with(c.descriptionPrefix))
            << failure->accessibilityDescription;
        // The description closes with the source as it was written, so a listener gets the reason
        // first and then the text that failed.
        EXPECT_TRUE(failure->accessibilityDescription.ends_with("Source: " + c.kind.source.written()));
    }
    EXPECT_FALSE(render(mathKind("x^2"), 400).failure) << "a typeset formula";
    EXPECT_FALSE(render(mermaidKind(flowchart), 400).failure) << "a drawn diagram";
    // The fake cache has no picture ready here, so the block shows a loading placeholder; that
    // still does not count as a failure.
    EXPECT_FALSE(render(imageKind("cat.png"), 400).failure) << "a picture says it in its text";
}

// The tool tip reads the diagnostic the render failed with: a formula that
// ran out of its time keeps saying so, though rendered again it would succeed.
TEST_F(VeltoMacRichBlockRenderingTest, AFailureKeepsTheDiagnosticItRenderedWith) {
    // Held by shared_ptr so that copies of the clock function go on counting with the same
    // counter.
    auto reads = std::make_shared<uint64_t>(0);
    // Each reading is 1'000'000'000 later than the one before: 0, 1'000'000'000, 2'000'000'000.
    // The budget is therefore used up by the readings themselves, however fast the machine is.
    const AskedImageBlocks late{[reads] { return (*reads)++ * uint64_t{1'000'000'000}; }};
    const Rendered failed = late.render(mathKind("x^2 + y^2"), 400, theme, withheld);
    ASSERT_TRUE(failed.fallback);
    ASSERT_TRUE(failed.failure);
    EXPECT_TRUE(failed.failure->message.starts_with("KX-LIM-")) << failed.failure->message;
    EXPECT_TRUE(failed.failure->accessibilityDescription.starts_with("Math source fallback. KX-LIM-"))
        << failed.failure->accessibilityDescription;
    // The second call finds the cached render and gives back its failure, with no new attempt that
    // might end in another diagnostic.
    EXPECT_EQ(late.render(mathKind("x^2 + y^2"), 400, theme, withheld).failure, failed.failure) << "kept with the render";
    late.clearRenderCache();
}

TEST_F(VeltoMacRichBlockRenderingTest, ContentHeightsRoundUpToAtLeast28) {
    // Rounding up comes with a floor of 28: 40.2 becomes 41, 20 and 0 are lifted to 28, and whole
    // heights from 28 on stay as they are.
    const std::pair<double, double> cases[] = {{20, 28}, {40.2, 41}, {28, 28}, {0, 28}, {41, 41}};
    for (const auto& [measured, expected] : cases) {
        SCOPED_TRACE(measured);
        EXPECT_DOUBLE_EQ(VeltoMacRichBlocks::contentHeight(measured), expected);
    }
}

// A 150-point request is laid out as if it were 200 wide. The result can thus be wider than the
// width asked for, and whoever draws it has to allow for that.
TEST_F(VeltoMacRichBlockRenderingTest, DiagramsRenderAtLeast200Wide) {
    const Rendered narrow = render(mermaidKind(flowchart), 150);
    ASSERT_TRUE(narrow.image);
    // The yardstick comes straight from the diagram renderer at 200, past the render cache and the
    // minimum width.
    const auto at200 = MermaidRenderer::render(flowchart, theme, 200, MarkdownLimits::standard(),
                                               MermaidRenderLimits::screen(), {});
    ASSERT_TRUE(at200.image);
    EXPECT_EQ(narrow.image->size(), at200.image->size());
    EXPECT_LE(narrow.image->size().width(), 200);
    EXPECT_EQ(narrow.label, "mermaid");
    EXPECT_DOUBLE_EQ(narrow.contentHeight, narrow.image->size().height());
    EXPECT_DOUBLE_EQ(narrow.blockHeight(), narrow.contentHeight + 2 * rhythm.panelPadding + rhythm.panelLabelHeight);
}

TEST_F(VeltoMacRichBlockRenderingTest, PicturesComeFromTheImageCache) {
    // No picture is ready yet, so the text is the alt text, a dash and the cache's placeholder;
    // without alt text the placeholder stands alone.
    const Rendered withAlt = render(imageKind("cat.png", "a cat"), 300);
    EXPECT_EQ(withAlt.fallback, "a cat \u2014 Loading cat.png");
    EXPECT_EQ(withAlt.label, "image");
    EXPECT_FALSE(withAlt.isBareImage());
    EXPECT_EQ(render(imageKind("dog.png"), 300).fallback, "Loading dog.png");

    // Scaled to 400 wide, 800 x 601 becomes 400 x 300.5, which makes the rounding of the height
    // visible.
    blocks.cache.natural = QSize(800, 601);
    const Rendered picture = render(imageKind("big.png", "", EditorImageSizeHint{}), 400);
    ASSERT_TRUE(picture.image);
    // A bare image has neither label nor panel padding, so its block is exactly as high as its
    // content.
    EXPECT_TRUE(picture.isBareImage());
    EXPECT_FALSE(picture.label);
    EXPECT_DOUBLE_EQ(picture.contentHeight, 301); // 300.5 rounded up
    EXPECT_DOUBLE_EQ(picture.blockHeight(), picture.contentHeight);

    // The cache is asked with the destination's own bytes.
    render(imageKind("cafe\u0301.png"), 300);
    // The e and its combining accent stay two code points; composing them into one would change
    // the bytes and could miss the resource.
    EXPECT_EQ(blocks.cache.asked.back(), "cafe\u0301.png");
}

// A full cache is not trimmed entry by entry: the render that finds it full drops all the entries
// and is then stored as the first new one.
TEST_F(VeltoMacRichBlockRenderingTest, TheCacheIsEmptiedWholeWhenFull) {
    blocks.cache.natural = QSize(10, 10);
    // Distinct destinations give distinct keys, so the loop fills the cache exactly to its limit
    // without emptying it.
    for (std::size_t i = 0; i < VeltoMacRichBlocks::renderCacheLimit; ++i)
        render(imageKind("p" + std::to_string(i) + ".png"), 300);
    EXPECT_EQ(blocks.renderCacheCount(), VeltoMacRichBlocks::renderCacheLimit);
    render(imageKind("one-more.png"), 300);
    EXPECT_EQ(blocks.renderCacheCount(), 1u);
}

// Four entries are made: two for Cat.png that differ in alt text and width, one for the accented
// name, and a formula whose source merely reads like a destination.
TEST_F(VeltoMacRichBlockRenderingTest, RetiringRemovesEveryWidthOfOneDestination) {
    render(imageKind("Cat.png", "alt"), 300);
    render(imageKind("Cat.png", "other alt"), 400);
    render(imageKind("cafe\u0301.png"), 300);
    render(mathKind("Cat.png"), 300);
    EXPECT_EQ(blocks.renderCacheCount(), 4u);
    // Matching is case-sensitive, and false tells the caller that no entry was removed.
    EXPECT_FALSE(blocks.retireRenders("cat.png"));
    EXPECT_EQ(blocks.renderCacheCount(), 4u);
    // Both Cat.png pictures go whatever their width and alt text, taking the count from 4 to 2.
    EXPECT_TRUE(blocks.retireRenders("Cat.png"));
    EXPECT_EQ(blocks.renderCacheCount(), 2u);
    // The composed spelling retires the entry made with the decomposed one: canonically equal
    // names match here, although the image cache is asked with the exact bytes.
    EXPECT_TRUE(blocks.retireRenders("caf\u00E9.png"));
    EXPECT_EQ(blocks.renderCacheCount(), 1u);
    // The remaining entry is the formula, which retiring by destination leaves alone.
    EXPECT_FALSE(blocks.retireRenders("Cat.png"));
    blocks.clearRenderCache();
    EXPECT_EQ(blocks.renderCacheCount(), 0u);
}

// Drawing of one rendered block on a recording PDF page, as comparable values.
std::vector<std::pair<int, QRectF>> recordedPDF(const Rendered& rendered) {
    testing::RecordingPaintDevice device;
    const VeltoThemeDefinition& definition = testing::lightTheme();
    const VeltoMacTextMeasurer measurer(definition, testing::metricsOf(definition), std::nullopt, withheld);
    {
        // The inner scope ends the painter, and with it the drawing, before the recorded elements
        // are read.
        QPainter painter(&device);
        VeltoMacRichBlocks::drawPDFBlock(rendered, definition, measurer, false, painter,
                                         QRectF(20, 30, 500, rendered.blockHeight()));
    }
    std::vector<std::pair<int, QRectF>> drawn;
    // Text is reduced to its position with an empty size, other elements to their device
    // rectangle, so a change of wording alone would not show in the comparison.
    for (const auto& element : device.elements)
        drawn.emplace_back(static_cast<int>(element.kind),
                           element.kind == testing::RecordingPaintDevice::Element::Kind::text
                               ? QRectF(element.point, QSizeF())
                               : element.deviceRect());
    return drawn;
}

// The same slow clock makes screen renders fail but must not touch PDF renders, whose result may
// depend on the block, width and theme, not on the machine's speed.
TEST_F(VeltoMacRichBlockRenderingTest, PDFRendersDependOnTheirInputOnly) {
    const std::string formula = "\\frac{a}{b} + \\sqrt{x}";
    // A screen clock that has passed every deadline each time it is read.
    std::atomic<uint64_t> now{0};
    AskedImageBlocks late([&now] { return now += 3'600'000'000'000ull; });
    AskedImageBlocks still([] { return uint64_t{0}; });
    const auto renderWith = [&](const VeltoMacRichBlocks& renderer, const VeltoMacRichBlocks::Kind& kind,
                                RichContentRenderMode target) {
        return renderer.render(kind, 500, theme, withheld, target);
    };

    // The clock jumps between readings, so both screen renders run out of time and fall back to
    // their source.
    const Rendered lateFormula = renderWith(late, mathKind(formula), RichContentRenderMode::screen);
    const Rendered lateDiagram = renderWith(late, mermaidKind(flowchart), RichContentRenderMode::screen);
    EXPECT_FALSE(lateFormula.mathText);
    EXPECT_EQ(lateFormula.fallback, formula);
    EXPECT_FALSE(lateDiagram.image);
    EXPECT_EQ(lateDiagram.fallback, flowchart);

    // Same renderer, kind and width as above: a success here also shows that the target is part of
    // the cache key, as the failed screen render is not returned.
    const Rendered pdfFormula = renderWith(late, mathKind(formula), RichContentRenderMode::pdf);
    const Rendered pdfDiagram = renderWith(late, mermaidKind(flowchart), RichContentRenderMode::pdf);
    ASSERT_TRUE(pdfFormula.mathText);
    ASSERT_TRUE(pdfDiagram.image);
    // A formula and a diagram, each for screen and PDF, make four. They were rendered by late but
    // are counted through blocks, because the cache is shared.
    EXPECT_EQ(blocks.renderCacheCount(), 4u);

    // The same drawing as with a screen clock that never moves.
    late.clearRenderCache();
    // Emptied as well, or the second renderer could be handed the first one's typesetting and the
    // comparison would prove nothing.
    MathTypesetter::clearMemoryCache();
    MermaidRenderer::clearMemoryCache();
    EXPECT_EQ(recordedPDF(pdfFormula), recordedPDF(renderWith(still, mathKind(formula), RichContentRenderMode::pdf)));
    EXPECT_EQ(recordedPDF(pdfDiagram),
              recordedPDF(renderWith(still, mermaidKind(flowchart), RichContentRenderMode::pdf)));
}

} // namespace
} // namespace velto
