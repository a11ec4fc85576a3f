/*
 * Checks how arrowheads, edge labels and the card for an unavailable diagram are painted. Shapes
 * go through a QPainter onto a recording device and text goes to a recording painter, so the tests
 * compare paths, pens, colours, glyph positions and clips instead of pixels. The last test also
 * paints into a real image, because a clip shows its effect in pixels and not in the recorded
 * glyphs.
 */
#include "desktop/rich/mermaid/MermaidDrawingPrimitives.hpp"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "desktop/tests/canvas/RecordingPaintDevice.hpp"
#include "desktop/tests/text/TextTestSupport.hpp"
#include "desktop/text/VeltoAttributedLine.hpp"
#include "desktop/text/VeltoTextLine.hpp"
#include "desktop/theme/VeltoColor.hpp"

namespace velto {
namespace {

using testing::RecordingPaintDevice;
using Element = RecordingPaintDevice::Element;

class MermaidDrawingPrimitivesTest : public ::testing::Test {
protected:
    // Qt needs a GUI application before fonts can be used. Suite set-up runs before the first
    // fixture is built, so the application exists by the time a test measures text.
    static void SetUpTestSuite() { testing::ensureGuiApplication(); }
    VeltoTheme theme = VeltoTheme::named(defaultVeltoThemeName, 1, false);

    std::vector<Element> recorded(const std::function<void(QPainter&)>& draw) {
        RecordingPaintDevice device;
        {
            // The inner scope ends the painter before the elements are read, and the device
            // outlives the painter that is active on it.
            QPainter painter(&device);
            draw(painter);
        }
        return device.elements;
    }
};

// Returns every path element as a point. That suits straight-sided shapes; in a curved path the
// control points would be listed as corners too.
std::vector<QPointF> cornersOf(const QPainterPath& path) {
    std::vector<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i) points.push_back(path.elementAt(i));
    return points;
}

void expectNear(QPointF actual, QPointF expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
}

TEST_F(MermaidDrawingPrimitivesTest, ArrowheadIsAFilledTriangleFromItsTipPointingAwayFromTheStart) {
    // Each slanted side is 8 long and leaves the tip at 0.55 radians from the axis. The two back
    // corners therefore lie 8 cos 0.55 behind the tip and 8 sin 0.55 to either side of it.
    const double along = 8 * std::cos(0.55); // about 6.8
    const double across = 8 * std::sin(0.55); // about 4.2
    struct Case {
        const char* name;
        QPointF tip;
        QPointF from;
        QPointF firstCorner;
        QPointF secondCorner;
    };
    // With the tip at (100, 100) and the start above it, the back corners are about (95.8, 93.2)
    // and (104.2, 93.2). The corner order turns with the direction, so the first corner is on the
    // same side of the arrow in each case. A start equal to the tip gives no direction, and +x is
    // the expected fallback.
    std::vector<Case> cases{
        {"from straight above points down", {100, 100}, {100, 40}, {100 - across, 100 - along},
         {100 + across, 100 - along}},
        {"from equal to the tip points along +x", {50, 20}, {50, 20}, {50 - along, 20 + across},
         {50 - along, 20 - across}},
        {"from the right points left", {50, 20}, {90, 20}, {50 + along, 20 - across}, {50 + along, 20 + across}},
    };
    EXPECT_NEAR(along, 6.8, 0.05);
    EXPECT_NEAR(across, 4.2, 0.05);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto elements = recorded([&](QPainter& p) { MermaidRenderer::drawArrowhead(p, Qt::red, c.tip, c.from); });
        ASSERT_EQ(elements.size(), 1u);
        EXPECT_TRUE(elements[0].filled());
        EXPECT_EQ(elements[0].pen.style(), Qt::NoPen);
        EXPECT_EQ(elements[0].brush.color(), QColor(Qt::red));
        auto corners = cornersOf(elements[0].path);
        // Stops the test here if the path is too short, since the next lines index the first three
        // corners.
        ASSERT_GE(corners.size(), 3u);
        expectNear(corners[0], c.tip);
        expectNear(corners[1], c.firstCorner);
        expectNear(corners[2], c.secondCorner);
        expectNear(corners.back(), c.tip); // closed
    }
}

TEST_F(MermaidDrawingPrimitivesTest, EdgeLabelIsCentredBothWaysOverItsBackground) {
    const QPointF center(300, 200);
    for (std::string label : {"x", "yes", "a considerably longer label than any box is wide, kept on one line"}) {
        SCOPED_TRACE(label);
        // Lays the same text out independently as the reference. The font must equal the one the
        // drawing uses, or the expected width, height and ascent would be those of other text.
        VeltoTextAttributes attributes;
        attributes.font = theme.bodyFont(10.5, VeltoFontWeight::medium);
        VeltoAttributedLine text;
        text.append(label, attributes);
        const VeltoTextLine line(text);
        const QSizeF size = line.naturalSize();
        testing::RecordingPainter recorder;
        MermaidRenderer::drawEdgeLabel(recorder, label, theme, center);
        ASSERT_EQ(recorder.fills.size(), 1u);
        const auto& background = recorder.fills[0];
        EXPECT_EQ(background.color, VeltoColors::qColor(theme.surface));
        EXPECT_NEAR(background.rect.center().x(), center.x(), 1e-3);
        EXPECT_NEAR(background.rect.center().y(), center.y(), 1e-3);
        // The background has exactly the natural size of the line, without padding, however long
        // the label is.
        EXPECT_NEAR(background.rect.width(), size.width(), 1e-3);
        EXPECT_NEAR(background.rect.height(), size.height(), 1e-3);
        ASSERT_FALSE(recorder.glyphs.empty());
        const double baseline = center.y() - size.height() / 2 + line.ascent() / 65536.0;
        for (const auto& run : recorder.glyphs) {
            EXPECT_EQ(run.color, VeltoColors::qColor(theme.mutedText));
            for (const auto& position : run.positions) EXPECT_NEAR(position.y(), baseline, 1e-3); // one line
        }
        EXPECT_NEAR(recorder.glyphs.front().positions.front().x(), center.x() - size.width() / 2, 1e-3);
        EXPECT_TRUE(recorder.clips.empty()); // never clipped
    }
}

TEST_F(MermaidDrawingPrimitivesTest, UnavailableCardIsADangerCardInsetByOne) {
    const QRectF rect(0, 0, 240, 92);
    bool answer = false;
    testing::RecordingPainter text;
    auto elements = recorded([&](QPainter& p) {
        // Shapes and text take separate targets: the card goes to the painter, the message to the
        // text recorder.
        answer = MermaidRenderer::drawUnavailableCard(p, text, "KX-LIM-011: Mermaid render unavailable", theme, rect);
    });
    EXPECT_TRUE(answer);
    // The fill comes first and the border second, so the border is not covered by the tint.
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_TRUE(elements[0].filled());
    EXPECT_EQ(elements[0].brush.color(), MermaidRenderer::colorAt(theme.danger, 0.07));
    EXPECT_TRUE(elements[1].stroked());
    EXPECT_EQ(elements[1].pen.color(), MermaidRenderer::colorAt(theme.danger, 0.35));
    EXPECT_DOUBLE_EQ(elements[1].pen.widthF(), 1);
    for (const auto& e : elements) {
        EXPECT_EQ(e.rect, rect.adjusted(1, 1, -1, -1));
        // Radius 9: the corner lies outside the path, points 9 in along the edge inside.
        EXPECT_FALSE(e.path.contains(QPointF(1.5, 1.5)));
        EXPECT_TRUE(e.path.contains(QPointF(10, 1.5)));
        // The card's corner is at (1, 1), so a radius of 9 puts the arc's centre at (10, 10). This
        // point is 8.9 from it, just inside; with a radius of 10 it would be 10.3 from a centre at
        // (11, 11) and fall outside.
        EXPECT_TRUE(e.path.contains(QPointF(3.7, 3.7)));
    }
    ASSERT_FALSE(text.glyphs.empty());
    for (const auto& run : text.glyphs) EXPECT_EQ(run.color, VeltoColors::qColor(theme.danger));
}

TEST_F(MermaidDrawingPrimitivesTest, LongCardMessageWrapsInsideTheInsetAndIsCutAtItsBottom) {
    const QRectF rect(0, 0, 260, 92);
    // The text area is (12, 12) to (248, 80).
    const QRectF inset = rect.adjusted(12, 12, -12, -12);
    std::string message;
    for (int i = 0; i < 30; ++i) message += "diagnostic" + std::to_string(i) + " ";

    testing::RecordingPainter text;
    recorded([&](QPainter& p) { MermaidRenderer::drawUnavailableCard(p, text, message, theme, rect); });
    ASSERT_FALSE(text.clips.empty());
    // The recorder notes the clip but still records glyphs beyond it, which is why lines below the
    // inset can be counted further down.
    EXPECT_EQ(text.clips.front(), std::optional<QRectF>(inset));
    std::vector<double> baselines;
    for (const auto& run : text.glyphs) {
        for (const auto& position : run.positions) {
            EXPECT_GE(position.x(), inset.left() - 1e-6);
            EXPECT_LE(position.x(), inset.right());
        }
        // One line may arrive as several runs, so a baseline is added only when it differs from
        // the last one.
        if (baselines.empty() || baselines.back() != run.positions.front().y()) {
            baselines.push_back(run.positions.front().y());
        }
    }
    ASSERT_GE(baselines.size(), 3u);             // wrapped into several lines
    EXPECT_GT(baselines.back(), inset.bottom()); // which run past the inset ...

    QImage image(rect.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        // This overload sends card and message to the same painter, so the clip now acts on real
        // pixels.
        MermaidRenderer::drawUnavailableCard(painter, message, theme, rect);
    }
    // ... but nothing of them shows below it: only the card's fill there.
    const QRgb fill = image.pixel(6, static_cast<int>(inset.bottom()) + 4);
    // Covers rows 81 to 89 and columns 12 to 247. The range stays clear of the border near y = 91
    // and of the rounded corners, which end 10 in from each side, so each pixel should equal the
    // plain fill sampled beside the text column.
    for (int y = static_cast<int>(inset.bottom()) + 1; y < rect.bottom() - 2; ++y) {
        for (int x = 12; x < rect.right() - 12; ++x) ASSERT_EQ(image.pixel(x, y), fill) << x << "," << y;
    }
    // Without this check the test above would also pass for a card that draws no text at all.
    bool inked = false;
    for (int y = static_cast<int>(inset.top()); y < inset.bottom() && !inked; ++y) {
        for (int x = static_cast<int>(inset.left()); x < inset.right(); ++x) inked = inked || image.pixel(x, y) != fill;
    }
    EXPECT_TRUE(inked);
}

} // namespace
} // namespace velto
