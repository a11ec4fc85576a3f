/*
 * Checks the drawing helpers for rectangles, outlines, checkboxes, strings and callout titles in
 * two ways. Shape tests draw with the fixture's painter into a RecordingPaintDevice and read the
 * elements back through take. Text position tests render into a white image and measure the box of
 * dark pixels, with tolerances for glyph bearings and antialiasing. The callout title test uses
 * both.
 */
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "desktop/text/VeltoMacChrome.hpp"
#include "desktop/fonts/VeltoFontResolver.hpp"
#include "desktop/theme/VeltoColor.hpp"
#include "desktop/tests/text/TextTestSupport.hpp"
#include "desktop/tests/canvas/RecordingPaintDevice.hpp"

namespace velto::testing {
namespace {

using Element = RecordingPaintDevice::Element;

class ChromeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureGuiApplication(); }
    // Has to be declared before the painter, which begins on it at construction. Members are
    // destroyed in reverse order, so the painter also goes first.
    RecordingPaintDevice device;
    QPainter painter{&device};
    const QColor blue = QColor(10, 120, 250);
    const VeltoFont font = VeltoFontResolver::systemFont(20);

    // Ends the painter before handing out the elements, so call it once, after the last draw of
    // the test.
    std::vector<Element> take() {
        painter.end();
        return device.elements;
    }
    // The columns and rows with ink of a text render on white.
    struct Ink {
        // Left and top are inclusive, right and bottom exclusive: one dark pixel at x = 10 gives
        // left 10 and right 11. The reversed start values let the first dark pixel set all four; a
        // blank image keeps them.
        int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
    };
    // A pixel counts as ink below mid grey, so faint antialiased edges are ignored and a measured
    // edge can lie slightly inside the true outline.
    static Ink ink(const QImage& image) {
        Ink found;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128) {
                    found.left = std::min(found.left, x);
                    found.right = std::max(found.right, x + 1);
                    found.top = std::min(found.top, y);
                    found.bottom = std::max(found.bottom, y + 1);
                }
        return found;
    }
    template <class Draw>
    static QImage render(Draw&& draw) {
        QImage image(400, 120, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, and ink relies on a light background.
        image.fill(Qt::white);
        QPainter painter(&image);
        draw(painter);
        // Painting has to end before the image leaves the function, as a painter must not stay
        // active on it.
        painter.end();
        return image;
    }
};

TEST_F(ChromeTest, FillsAreSquareWithoutARadiusAndClampedWithOne) {
    VeltoMacChrome::fillRect(painter, QRectF(10, 10, 100, 40), blue, 0);
    VeltoMacChrome::fillRect(painter, QRectF(10, 10, 100, 40), blue, -3);
    VeltoMacChrome::fillRect(painter, QRectF(10, 10, 100, 40), blue, 8);
    VeltoMacChrome::fillRect(painter, QRectF(10, 10, 0, 40), blue, 8); // empty: nothing
    const auto elements = take();
    // Four calls but three elements, since the rectangle of zero width draws nothing. A negative
    // radius is treated like zero.
    ASSERT_EQ(elements.size(), 3u);
    for (const auto& element : elements) {
        EXPECT_TRUE(element.filled());
        EXPECT_EQ(element.brush.color(), blue);
        EXPECT_EQ(element.rect, QRectF(10, 10, 100, 40));
    }
    QPainterPath square;
    square.addRect(QRectF(10, 10, 100, 40));
    // Simplifying both sides compares the outlines without depending on how each path was put
    // together.
    EXPECT_EQ(elements[0].path.simplified(), square.simplified());
    EXPECT_EQ(elements[1].path.simplified(), square.simplified());
    // With radius 8 the corner arc is centred on (18, 18). The point is about 10.6 away from it,
    // so it falls outside the shape, though inside the rectangle.
    EXPECT_FALSE(elements[2].path.contains(QPointF(10.5, 10.5))); // a rounded corner
    // The radius is limited to half the shorter side: 10 / 2 = 5, although 30 was asked for.
    EXPECT_EQ(VeltoMacChrome::clampedRadius(QRectF(0, 0, 100, 10), 30), 5);
}

TEST_F(ChromeTest, RoundedOutlineLiesInsideTheRectangle) {
    VeltoMacChrome::strokeRoundedRect(painter, QRectF(10, 10, 100, 40), blue, 6);
    const auto elements = take();
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_TRUE(elements[0].stroked());
    EXPECT_EQ(elements[0].pen.widthF(), 1.0);
    // A pen is centred on its path, so a width of 1 needs an inset of 0.5 per side: 100 by 40
    // becomes 99 by 39, and the outer edge of the stroke meets the rectangle.
    EXPECT_EQ(elements[0].rect, QRectF(10.5, 10.5, 99, 39));
}

TEST_F(ChromeTest, DashedLineIsThreeOnThreeOff) {
    VeltoMacChrome::strokeDashedLine(painter, {0, 5}, {100, 5}, blue);
    const auto elements = take();
    ASSERT_EQ(elements.size(), 1u);
    // Qt measures dashes in pen widths, so three on and three off are three units long just
    // because the width checked next is 1.
    EXPECT_EQ(elements[0].pen.dashPattern(), (QList<qreal>{3, 3}));
    EXPECT_EQ(elements[0].pen.widthF(), 1.0);
}

TEST_F(ChromeTest, UncheckedBoxIsStrokedOnlyAndACheckedOneIsBlackWithAColouredSquare) {
    const QRectF box(20, 20, 13, 13);
    VeltoMacChrome::drawTaskCheckbox(painter, box, false, blue, 2.75, 1.5, 4);
    VeltoMacChrome::drawTaskCheckbox(painter, box, true, blue, 2.75, 1.5, 4);
    const auto elements = take();
    // The unchecked box gives one element and the checked one three: black fill, coloured square,
    // then coloured outline.
    ASSERT_EQ(elements.size(), 4u);
    EXPECT_TRUE(elements[0].stroked());
    EXPECT_EQ(elements[0].pen.widthF(), 1.5);
    // Inset by half the pen width, 1.5 / 2 = 0.75, to keep the stroke within the box.
    EXPECT_EQ(elements[0].rect, box.adjusted(0.75, 0.75, -0.75, -0.75));
    EXPECT_EQ(elements[1].brush.color(), QColor(Qt::black));
    EXPECT_EQ(elements[2].brush.color(), blue);
    // The last argument is the inset of the inner square: 13 - 2 * 4 leaves it 5 wide.
    EXPECT_EQ(elements[2].rect, box.adjusted(4, 4, -4, -4));
    EXPECT_TRUE(elements[3].stroked());
    EXPECT_EQ(elements[3].pen.color(), blue);
}

TEST_F(ChromeTest, EmptyStringsDrawNothing) {
    VeltoMacChrome::drawString(painter, "", font, blue, {10, 10}, true);
    VeltoMacChrome::drawStringEndingAt(painter, "", {100, 10}, font, blue, false);
    EXPECT_TRUE(take().empty());
}

// "H" stands on the baseline with nothing below, so the bottom of its ink shows where the baseline
// is. In flipped mode the point is the top of the text, otherwise it is the baseline itself.
TEST_F(ChromeTest, TextSitsOneAscenderBelowAFlippedPointAndOnAnUnflippedOne) {
    const double ascender = VeltoMacChrome::ascender(font);
    const auto flipped = ink(render([&](QPainter& p) { VeltoMacChrome::drawString(p, "H", font, Qt::black, {10, 10}, true); }));
    const auto unflipped =
        ink(render([&](QPainter& p) { VeltoMacChrome::drawString(p, "H", font, Qt::black, {10, 60}, false); }));
    EXPECT_NEAR(flipped.bottom, 10 + ascender, 1.5);
    EXPECT_NEAR(unflipped.bottom, 60, 1.5);
    EXPECT_GT(ascender, 0);
    // Distances count upwards from the baseline, so what lies below it is negative.
    EXPECT_LT(VeltoMacChrome::descender(font), 0);
    EXPECT_LT(VeltoMacChrome::underlinePosition(font), 0);
}

TEST_F(ChromeTest, TextEndingAtAnXEndsThere) {
    const auto found = ink(
        render([&](QPainter& p) { VeltoMacChrome::drawStringEndingAt(p, "12.", {300, 20}, font, Qt::black, true); }));
    EXPECT_LE(found.right, 301);
    EXPECT_GE(found.right, 296); // the period's side bearing
    // The start follows from the end less the measured width; the tolerance covers the bearing of
    // the first digit.
    EXPECT_NEAR(found.left, 300 - VeltoMacChrome::stringWidth("12.", font), 3);
}

TEST_F(ChromeTest, CalloutTitleShowsTheSymbolThenTheTitleAndTheCustomTitle) {
    const auto plain = ink(render([&](QPainter& p) {
        VeltoMacChrome::drawCalloutTitle(p, "", CalloutKind::warning, font, Qt::black, 10, 10, 40, true);
    }));
    const auto titled = ink(render([&](QPainter& p) {
        VeltoMacChrome::drawCalloutTitle(p, "Read Me", CalloutKind::warning, font, Qt::black, 10, 10, 40, true);
    }));
    const VeltoFont bold = VeltoFontManager::convertToBold(font);
    // The title starts after a symbol as wide as the font size and a gap of 6: 10 + 20 + 6 = 36.
    const double text = 10 + font.size + 6;
    EXPECT_NEAR(plain.left, 10, 2); // the symbol
    EXPECT_NEAR(plain.right, text + VeltoMacChrome::stringWidth("Warning", bold), 3);
    // A custom title follows the name of the kind after two spaces, and both are measured in bold.
    EXPECT_NEAR(titled.right, text + VeltoMacChrome::stringWidth("Warning  Read Me", bold), 3);

    VeltoMacChrome::drawCalloutTitle(painter, "", CalloutKind::note, font, blue, 10, 10, 40, true);
    const auto elements = take();
    ASSERT_FALSE(elements.empty());
    EXPECT_EQ(elements[0].kind, Element::Kind::image);
    // The 20 point symbol is centred in the height of 40: 10 + (40 - 20) / 2 = 20.
    EXPECT_EQ(elements[0].rect, QRectF(10, 20, 20, 20));
}

TEST_F(ChromeTest, CalloutTablesAndUnknownSymbols) {
    const VeltoThemeDefinition theme = VeltoThemeDefinition{};
    EXPECT_EQ(VeltoMacChrome::calloutTitle(CalloutKind::important), "Important");
    EXPECT_EQ(VeltoMacChrome::calloutSymbolName(CalloutKind::caution), "exclamationmark.octagon");
    EXPECT_EQ(VeltoMacChrome::calloutColor(CalloutKind::warning, theme), VeltoColors::qColor(theme.warmAccent));
    EXPECT_EQ(VeltoMacChrome::calloutColor(CalloutKind::tip, theme), VeltoColors::qColor(theme.success));
    // An unknown name yields no image, not a substitute.
    EXPECT_FALSE(VeltoMacChrome::symbolImage("no.such.symbol", blue, 12));
    const auto tinted = VeltoMacChrome::symbolImage("checkmark", blue, 24);
    ASSERT_TRUE(tinted);
    // Edge pixels are partly transparent and may lose colour precision, so just the opaque ones
    // are compared, and one exact match is enough.
    bool anyBlue = false;
    for (int y = 0; y < tinted->height(); ++y)
        for (int x = 0; x < tinted->width(); ++x)
            if (qAlpha(tinted->pixel(x, y)) == 255) anyBlue = anyBlue || tinted->pixelColor(x, y).rgb() == blue.rgb();
    EXPECT_TRUE(anyBlue);
}

} // namespace
} // namespace velto::testing
