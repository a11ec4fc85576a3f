/*
 * Checks where and in which colours rich blocks are drawn on the canvas, on PDF pages and on
 * monochrome pages. Most tests build a Rendered by hand, draw it through a recording paint device
 * and pick the recorded elements out by kind or fill colour, comparing their device rectangles
 * with positions worked out from the rhythm. Rounded corners and high-density bitmaps are checked
 * on real images instead, since they show only in pixels. Drawing starts at the rectangle a test
 * passes in, so the expected coordinates are offsets from its top-left corner.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>
#include <string>
#include <vector>

#include "desktop/rich/MathTypesetter.hpp"
#include "desktop/tests/rich/RichBlocksTestSupport.hpp"
#include "desktop/text/VeltoMacTextMeasurer.hpp"
#include "desktop/theme/VeltoColor.hpp"

namespace velto {
namespace {

using Element = testing::RecordingPaintDevice::Element;
using Rendered = VeltoMacRichBlocks::Rendered;

QColor token(const VeltoThemeColorToken& color) { return VeltoColors::qColor(VeltoColors::color(color)); }
QColor grey(double g) { return QColor::fromRgbF(g, g, g); }

// A light theme whose chip and panel colours differ and whose pictures are rounded.
VeltoThemeDefinition distinctTheme() {
    // With a chip colour of its own, a chip cannot be mistaken for a panel when fills are looked
    // up by colour.
    VeltoThemeDefinition definition = testing::lightTheme();
    definition.codeBackground = {0.8, 0.7, 0.6, 1};
    definition.rhythm.pictureRadius = 8;
    return definition;
}

// The bitmap keeps a pixel ratio of 1, so its size in points equals its size in pixels.
std::shared_ptr<const VeltoImage> picture(int width, int height, QColor color = Qt::red) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return VeltoImage::bitmap(image);
}

class VeltoMacRichBlockDrawingTest : public ::testing::Test {
protected:
    // Drawing text needs a QGuiApplication for its fonts, so one has to exist before a test
    // paints.
    void SetUp() override { testing::ensureGuiApplication(); }

    // The last two both go through drawPDFBlock and differ only in its monochrome flag.
    enum class Target { canvas, pdf, monochrome };

    std::vector<Element> record(const Rendered& rendered, const QRectF& rect, Target target) const {
        testing::RecordingPaintDevice device;
        QPainter painter(&device);
        draw(rendered, rect, target, painter);
        // The painter is ended before the elements are copied out, so that the recording is
        // complete and the device outlives its painter's work.
        painter.end();
        return device.elements;
    }
    void draw(const Rendered& rendered, const QRectF& rect, Target target, QPainter& painter) const {
        if (target == Target::canvas)
            VeltoMacRichBlocks::drawCanvasBlock(rendered, definition, measurer, painter, rect);
        else
            VeltoMacRichBlocks::drawPDFBlock(rendered, definition, measurer, target == Target::monochrome, painter,
                                             rect);
    }

    // Returns the rectangles of path fills whose brush has exactly this colour, in the order they
    // were painted. Comparing the result with a one-element vector therefore checks the place and
    // also that nothing else was filled in that colour.
    static std::vector<QRectF> fillsOf(const std::vector<Element>& elements, const QColor& color) {
        std::vector<QRectF> rects;
        for (const Element& element : elements)
            if (element.kind == Element::Kind::path && element.filled() && element.brush.color() == color)
                rects.push_back(element.deviceRect());
        return rects;
    }
    static std::vector<Element> ofKind(const std::vector<Element>& elements, Element::Kind kind) {
        std::vector<Element> found;
        for (const Element& element : elements)
            if (element.kind == kind) found.push_back(element);
        return found;
    }

    // The common base of the hand-made blocks. The drawing code reads its measures from the
    // block's own rhythm, so it has to match the rhythm the expected positions are computed from.
    Rendered panel() const {
        Rendered rendered;
        rendered.rhythm = definition.rhythm;
        return rendered;
    }
    Rendered formula() const {
        Rendered rendered = panel();
        rendered.mathText = MathTypesetter::typeset("x^2", theme, 20, true).attributedString;
        rendered.contentHeight = 28;
        return rendered;
    }
    // The content height equals the picture's height, so the picture is expected at its own size
    // unless a test lowers contentHeight afterwards.
    Rendered diagram(QSize size) const {
        Rendered rendered = panel();
        rendered.image = picture(size.width(), size.height(), Qt::blue);
        rendered.label = "mermaid";
        rendered.contentHeight = size.height();
        return rendered;
    }
    // Has a label and a fallback but no image, which is the state of a picture that could not be
    // shown.
    Rendered failedPicture() const {
        Rendered rendered = panel();
        rendered.label = "image";
        rendered.fallback = "a cat \u2014 Loading cat.png";
        rendered.contentHeight = 28;
        return rendered;
    }
    // The height comes from the block itself, so fields that affect it must be set before this is
    // called.
    QRectF rectFor(const Rendered& rendered) const { return QRectF(20, 30, 400, rendered.blockHeight()); }

    // Must stay first among these members: rhythm refers into it and measurer is built from it.
    // Drawing takes its colours from here, while theme, the plain light theme, serves for
    // typesetting and rendering.
    const VeltoThemeDefinition definition = distinctTheme();
    const VeltoTheme& theme = testing::lightMaterialized();
    const VeltoRhythm& rhythm = definition.rhythm;
    const VeltoMacTextMeasurer measurer{definition, testing::metricsOf(definition), std::nullopt,
                                        VeltoRemoteImageAuthorization::withheld};
};

TEST_F(VeltoMacRichBlockDrawingTest, BarePicturesKeepTheirProportionsAtTheTopLeft) {
    struct Case {
        const char* label;
        QSize natural;
        QSizeF rect;
        QSizeF drawn;
    };
    // The expected size is the natural one times the smallest of 1, the width ratio and, if a
    // height is reserved, the height ratio. For 400 by 200 in 400 by 100 that is min(1, 1, 0.5),
    // giving 200 by 100. The 1 keeps a 100 by 50 picture from growing to 400 points, and a
    // reserved height of 0 drops out, so 800 by 400 is still drawn at 400 by 200.
    const Case cases[] = {
        {"wide picture scaled to the width", {800, 400}, {400, 200}, {400, 200}},
        {"narrow picture at its size", {100, 50}, {400, 50}, {100, 50}},
        {"hint out of proportion fits the reserved height", {400, 200}, {400, 100}, {200, 100}},
        {"no reserved height scales by width", {800, 400}, {400, 0}, {400, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Rendered rendered;
        rendered.image = picture(c.natural.width(), c.natural.height());
        for (const Target target : {Target::canvas, Target::pdf}) {
            const auto images = ofKind(record(rendered, QRectF(QPointF(20, 30), c.rect), target), Element::Kind::image);
            ASSERT_EQ(images.size(), 1u);
            EXPECT_EQ(images[0].deviceRect(), QRectF(QPointF(20, 30), c.drawn));
        }
    }
}

TEST_F(VeltoMacRichBlockDrawingTest, PicturesHaveRoundedCornersOnRasterDevices) {
    Rendered rendered;
    rendered.rhythm = rhythm;
    rendered.image = picture(100, 100);
    for (const Target target : {Target::canvas, Target::pdf}) {
        QImage canvas(140, 140, QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        draw(rendered, QRectF(20, 20, 100, 100), target, painter);
        painter.end();
        // The picture covers pixels 20 to 119 both ways, so these two are its outermost corner
        // pixels and must still show the white ground. The last check reads the top edge at 20 + 8
        // + 1 = 29, just past the curve, where the picture must reach its edge again.
        EXPECT_EQ(canvas.pixelColor(20, 20), QColor(Qt::white));
        EXPECT_EQ(canvas.pixelColor(119, 119), QColor(Qt::white));
        EXPECT_EQ(canvas.pixelColor(70, 70), QColor(Qt::red));
        EXPECT_EQ(canvas.pixelColor(20 + rhythm.pictureRadius + 1, 20), QColor(Qt::red));
    }

    // A bitmap of twice as many pixels as points fills its place once: blue
    // in its top-left quarter, red elsewhere.
    QImage doubled(200, 200, QImage::Format_ARGB32);
    doubled.fill(Qt::red);
    {
        // The inner scope ends the painter before the image is changed and handed on.
        QPainter painter(&doubled);
        painter.fillRect(0, 0, 100, 100, Qt::blue);
    }
    // Set after the painting above, which counts in pixels. With the ratio already at 2, the 100
    // by 100 rectangle would be measured in points and turn the whole bitmap blue.
    doubled.setDevicePixelRatio(2);
    rendered.image = VeltoImage::bitmap(doubled);
    ASSERT_EQ(rendered.image->size(), QSizeF(100, 100));
    QImage canvas(140, 140, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        draw(rendered, QRectF(20, 20, 100, 100), Target::canvas, painter);
    }
    // The blue quarter is 50 points wide and so covers 20 to 70 on the canvas. Were the bitmap
    // drawn at one pixel per point, blue would reach to 120 and the check at (80, 80) would fail.
    EXPECT_EQ(canvas.pixelColor(40, 40), QColor(Qt::blue));
    EXPECT_EQ(canvas.pixelColor(80, 80), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(110, 60), QColor(Qt::red));
    // The canvas has a pixel ratio of 1, so 100 points need a copy of 100 pixels, half the
    // bitmap's own 200.
    EXPECT_TRUE(rendered.image->hasDeviceCopyForTesting(QSize(100, 100)))
        << "drawn from its copy at the device's size, which a decode made later prepares";
}

TEST_F(VeltoMacRichBlockDrawingTest, FormulaPanelsDifferInTheirAccentBar) {
    const Rendered rendered = formula();
    const QRectF rect = rectFor(rendered);
    const auto canvas = record(rendered, rect, Target::canvas);
    EXPECT_EQ(fillsOf(canvas, token(definition.surface)), std::vector<QRectF>{rect});
    // On the canvas the bar is inset by 6 points at the top and bottom, from 30 to 36 and 12
    // shorter in all; on a page, below, it runs the full height of the panel.
    EXPECT_EQ(fillsOf(canvas, token(definition.accent)),
              std::vector<QRectF>{QRectF(20, 36, rhythm.panelAccentBarWidth, rect.height() - 12)});
    // A formula has no label, so no chip may be painted and the panel fills the whole rectangle.
    EXPECT_TRUE(fillsOf(canvas, token(definition.codeBackground)).empty());
    EXPECT_FALSE(ofKind(canvas, Element::Kind::text).empty());

    const auto pdf = record(rendered, rect, Target::pdf);
    EXPECT_EQ(fillsOf(pdf, token(definition.surface)), std::vector<QRectF>{rect});
    EXPECT_EQ(fillsOf(pdf, token(definition.accent)),
              std::vector<QRectF>{QRectF(20, 30, rhythm.panelAccentBarWidth, rect.height())});
    EXPECT_FALSE(ofKind(pdf, Element::Kind::text).empty());
}

TEST_F(VeltoMacRichBlockDrawingTest, LabelledPanelsShowTheirChipAbove) {
    const Rendered rendered = diagram({120, 60});
    const QRectF rect = rectFor(rendered);
    const QRectF chip(20, 30, 400, rhythm.panelLabelHeight);
    const QRectF body(20, 30 + rhythm.panelLabelHeight, 400, rect.height() - rhythm.panelLabelHeight);
    // The content starts right of the accent bar's width even on the canvas, where a labelled
    // panel draws no bar. The picture thus lands in the same place on both targets.
    const QRectF content(20 + rhythm.panelAccentBarWidth + rhythm.panelPadding, body.top() + rhythm.panelPadding, 120,
                         60);

    const auto canvas = record(rendered, rect, Target::canvas);
    EXPECT_EQ(fillsOf(canvas, token(definition.codeBackground)), std::vector<QRectF>{chip});
    EXPECT_EQ(fillsOf(canvas, token(definition.surface)), std::vector<QRectF>{body});
    EXPECT_TRUE(fillsOf(canvas, token(definition.accent)).empty());
    const auto label = ofKind(canvas, Element::Kind::text);
    // The label is painted before any other text, so the first text element is the chip's.
    ASSERT_FALSE(label.empty());
    EXPECT_EQ(label.front().pen.color(), token(definition.mutedText));
    ASSERT_EQ(ofKind(canvas, Element::Kind::image).size(), 1u);
    EXPECT_EQ(ofKind(canvas, Element::Kind::image)[0].deviceRect(), content);

    const auto pdf = record(rendered, rect, Target::pdf);
    EXPECT_EQ(fillsOf(pdf, token(definition.codeBackground)), std::vector<QRectF>{chip});
    EXPECT_EQ(fillsOf(pdf, token(definition.accent)),
              std::vector<QRectF>{QRectF(20, body.top(), rhythm.panelAccentBarWidth, body.height())});
    ASSERT_EQ(ofKind(pdf, Element::Kind::image).size(), 1u);
    EXPECT_EQ(ofKind(pdf, Element::Kind::image)[0].deviceRect(), content);
}

TEST_F(VeltoMacRichBlockDrawingTest, TallDiagramsAreSqueezedIntoTheContentHeight) {
    Rendered rendered = diagram({200, 1000});
    // Lowered after diagram() set it to 1000. Only the height gives way: the picture stays 200
    // wide and is drawn 100 high, unlike a bare picture, which keeps its proportions.
    rendered.contentHeight = 100;
    for (const Target target : {Target::canvas, Target::pdf}) {
        const auto images = ofKind(record(rendered, rectFor(rendered), target), Element::Kind::image);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].deviceRect().size(), QSizeF(200, 100));
    }
}

TEST_F(VeltoMacRichBlockDrawingTest, FailedPicturesShowTheirFallbackText) {
    const Rendered rendered = failedPicture();
    for (const Target target : {Target::canvas, Target::pdf}) {
        const auto text = ofKind(record(rendered, rectFor(rendered), target), Element::Kind::text);
        // One element for the label and at least one for the fallback, which may be recorded in
        // several pieces. The label comes first in the muted colour and the fallback last in the
        // text colour.
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(text.front().pen.color(), token(definition.mutedText));
        EXPECT_EQ(text.back().pen.color(), token(definition.text));
    }
}

TEST_F(VeltoMacRichBlockDrawingTest, FailedSourceShowsEveryLineAtAnyZoom) {
    // \foo and ten lines: the box the render measured holds all eleven in
    // the face that draws them, whatever the canvas's zoom.
    std::string source = "\\foo";
    for (int i = 1; i <= 10; ++i) source += "\nline " + std::to_string(i);
    const Rendered rendered = VeltoMacRichBlocks::standard()->render(testing::mathKind(source), 400, theme,
                                                                     VeltoRemoteImageAuthorization::withheld);
    // An unknown command cannot be typeset, so the render hands back the source unchanged as its
    // fallback; without that, the count below would not be one of source lines.
    ASSERT_EQ(rendered.fallback, source);
    const QRectF rect(20, 30, 400, rendered.blockHeight());
    for (const double zoom : {1.0, 1.1, 1.5}) {
        SCOPED_TRACE(zoom);
        // Only the zoom differs from round to round. The block and its rectangle were measured
        // once, before the loop, and are drawn again unchanged.
        const VeltoMacTextMeasurer zoomed{definition,
                                          StyleMetricsID(VeltoThemeName::githubLight, definition.appearance,
                                                         definition.typography.canvasBodySize, zoom, 1,
                                                         definition.typography.canvasMonoSize),
                                          std::nullopt, VeltoRemoteImageAuthorization::withheld};
        for (const bool pdf : {false, true}) {
            testing::RecordingPaintDevice device;
            {
                QPainter painter(&device);
                if (pdf)
                    VeltoMacRichBlocks::drawPDFBlock(rendered, definition, zoomed, false, painter, rect);
                else
                    VeltoMacRichBlocks::drawCanvasBlock(rendered, definition, zoomed, painter, rect);
            }
            // Each line is recorded as one text element, so eleven means that no line was dropped
            // or split.
            EXPECT_EQ(ofKind(device.elements, Element::Kind::text).size(), 11u) << (pdf ? "page" : "canvas");
        }
    }
}

TEST_F(VeltoMacRichBlockDrawingTest, MonochromePagesUseGreysAndBlack) {
    const auto labelled = record(failedPicture(), rectFor(failedPicture()), Target::monochrome);
    // These are the chip, the panel and the accent bar in turn. Each must be painted exactly once,
    // and the colours are compared exactly, so a theme colour left in place of a grey would fail.
    EXPECT_EQ(fillsOf(labelled, grey(0.9)).size(), 1u);
    EXPECT_EQ(fillsOf(labelled, grey(0.96)).size(), 1u);
    EXPECT_EQ(fillsOf(labelled, grey(0.35)).size(), 1u);
    const auto text = ofKind(labelled, Element::Kind::text);
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.front().pen.color(), grey(0.3));
    EXPECT_EQ(text.back().pen.color(), QColor(Qt::black));

    // The formula was typeset with the colour theme, yet its glyphs must come out black on a
    // monochrome page.
    for (const Element& glyphs : ofKind(record(formula(), rectFor(formula()), Target::monochrome), Element::Kind::text))
        EXPECT_EQ(glyphs.pen.color(), QColor(Qt::black));
}

TEST_F(VeltoMacRichBlockDrawingTest, TinyRectanglesStillDrawText) {
    // One point each way is far less than the content height of 28, so there is no room left for
    // the text. It must be drawn past the rectangle rather than skipped.
    const QRectF tiny(20, 30, 1, 1);
    Rendered fallback = panel();
    fallback.fallback = "\\frac{a";
    fallback.contentHeight = 28;
    for (const Target target : {Target::canvas, Target::pdf})
        EXPECT_FALSE(ofKind(record(fallback, tiny, target), Element::Kind::text).empty());
    EXPECT_FALSE(ofKind(record(formula(), tiny, Target::pdf), Element::Kind::text).empty());
}

} // namespace
} // namespace velto
