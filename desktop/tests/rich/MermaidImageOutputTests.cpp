/*
 * Renders small Mermaid diagrams and checks what comes out when the resulting images are painted
 * into white pixel buffers or onto a PDF page. Each test gets its images from the fixture, draws
 * them, then compares the result with another drawing, with colours of the theme or with extracted
 * text. An image remembers earlier draws: one repeated at the same scale and size can come from a
 * raster made on a background queue. How often an image is drawn, and when the queue is waited
 * for, is therefore part of what these tests check.
 */
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "desktop/graphics/VeltoImage.hpp"
#include "platform/dispatch/GlobalQueues.hpp"
#include "desktop/rich/mermaid/MermaidFlowLayout.hpp"
#include "desktop/rich/mermaid/MermaidRenderer.hpp"
#include "desktop/tests/text/TextTestSupport.hpp"
#include "desktop/theme/VeltoColor.hpp"

namespace velto {
namespace {

const std::string flowchart = "flowchart TD\nA[Start] --> B[Finish]\n";
const std::string sequence = "sequenceDiagram\nparticipant Alice\nparticipant Bob\nAlice->>Bob: Hello\n";

class MermaidImageOutputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureGuiApplication(); }
    VeltoTheme theme = VeltoTheme::named(defaultVeltoThemeName, 1, false);

    std::shared_ptr<const VeltoImage> rendered(const std::string& source) {
        // The PDF budget bypasses the memory cache, so two calls with one source give two separate
        // images with no earlier draws behind them. The longer time limit keeps a slow machine
        // from turning a render into a refusal.
        auto limits = MermaidRenderLimits::pdf();
        limits.timeLimit = std::chrono::seconds(30);
        auto result = MermaidRenderer::render(source, theme, 760, MarkdownLimits::standard(), limits, {});
        // ASSERT macros need a void function, so a failed render is only recorded here and the
        // image may still be null. Callers that dereference it assert it first.
        EXPECT_TRUE(result.succeeded());
        return result.image;
    }

    // The image drawn at twice its size, over white.
    QImage doubled(const VeltoImage& image) {
        QImage pixels((image.size() * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
        pixels.setDevicePixelRatio(2);
        // A new QImage holds undefined pixels. The fill makes comparisons repeatable and gives
        // translucent parts a known background.
        pixels.fill(Qt::white);
        QPainter painter(&pixels);
        image.draw(painter, QRectF(QPointF(0, 0), image.size()));
        return pixels;
    }
};

// Each colour channel may differ by the tolerance on its own; alpha is not compared.
bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Source-over mixing onto an opaque background, rounded per channel: black at alpha 0.78 over
// white gives 255 * 0.22 = 56.1, so 56.
QColor blended(QColor over, double alpha, QColor under) {
    auto mix = [&](int a, int b) { return static_cast<int>(std::lround(a * alpha + b * (1 - alpha))); };
    return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()), mix(over.blue(), under.blue()));
}

TEST_F(MermaidImageOutputTest, AClippedDrawShowsInItsClipWhatAWholeDrawShows) {
    // Tall diagrams of both kinds, drawn whole and through a band in the
    // middle: what is drawn only where it can show leaves that band unchanged.
    std::string chain = "flowchart TD\n";
    std::string messages = "sequenceDiagram\nparticipant A\nparticipant B\n";
    // The chain gets 24 edges but 25 nodes, as the last edge leads to N24, which has no bracketed
    // label. Messages alternate in direction, starting with a call from A to B.
    for (int i = 0; i < 24; ++i) {
        chain += "N" + std::to_string(i) + "[Node " + std::to_string(i) + "] -->|step " + std::to_string(i) + "| N" +
                 std::to_string(i + 1) + "\n";
        messages += (i % 2 ? "B->>A: reply " : "A->>B: call ") + std::to_string(i) + "\n";
    }
    for (const std::string& source : {chain, messages}) {
        SCOPED_TRACE(source.substr(0, 16));
        // Two images of one diagram, each drawn once: straight onto the target.
        auto image = rendered(source);
        ASSERT_TRUE(image);
        const QImage whole = doubled(*rendered(source));
        // The band covers the full width and runs from 40% to 60% of the height.
        const QRectF band(0, image->size().height() * 0.4, image->size().width(), image->size().height() * 0.2);
        QImage clipped(whole.size(), whole.format());
        clipped.setDevicePixelRatio(2);
        clipped.fill(Qt::white);
        {
            QPainter painter(&clipped);
            painter.setClipRect(band);
            image->draw(painter, QRectF(QPointF(0, 0), image->size()));
        }
        // The band in device pixels, without its outermost pixels, which the clip edge may cut
        // through. With a height of 333 the band starts at 266.4 in device pixels; aligning
        // outward gives 266 and the inset 267, the first row that surely lies inside.
        const QRect pixels = QRectF(band.topLeft() * 2, band.size() * 2).toAlignedRect().adjusted(1, 1, -1, -1);
        int differing = 0;
        // QRect's bottom and right are the last row and column inside, hence the inclusive
        // comparisons.
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                if (whole.pixel(x, y) != clipped.pixel(x, y)) ++differing;
        EXPECT_EQ(differing, 0);
    }
}

// A diagram drawn again at the same scale and size is copied from a raster:
// it shows what drawing it straight onto the target shows.
TEST_F(MermaidImageOutputTest, ARasterShowsWhatTheDrawingShows) {
    std::string chain = "flowchart TD\n";
    for (int i = 0; i < 6; ++i)
        chain += "N" + std::to_string(i) + "[Node " + std::to_string(i) + "] -->|step " + std::to_string(i) + "| N" +
                 std::to_string(i + 1) + "\n";
    // The offsets are in points and land between device pixels after scaling: 10.25 at 2x is 20.5,
    // and 3.5 at 1.5x is 5.25. Such positions would show a raster that was snapped to whole
    // pixels.
    const struct {
        const char* label;
        std::string source;
        double ratio;
        QPointF at;
    } cases[] = {
        {"flowchart at 1x", chain, 1, QPointF(0, 0)},
        {"flowchart at 2x", chain, 2, QPointF(0, 0)},
        {"flowchart at 2x between pixels", chain, 2, QPointF(10.25, 7.75)},
        {"flowchart at 1.5x between pixels", chain, 1.5, QPointF(3.5, 20.3)},
        {"sequence at 2x", sequence, 2, QPointF(4, 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto image = rendered(c.source);
        ASSERT_TRUE(image);
        const QRectF target(c.at, image->size());
        const auto draw = [&] {
            // The extra 24 points leave room for the largest offset, 20.3, so the shifted diagram
            // is not cut off.
            QImage pixels(((image->size() + QSizeF(24, 24)) * c.ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            pixels.setDevicePixelRatio(c.ratio);
            pixels.fill(Qt::white);
            QPainter painter(&pixels);
            image->draw(painter, target);
            return pixels;
        };
        // The first draw has no raster to copy, so it serves as the reference for all later ones.
        const QImage straight = draw();
        EXPECT_EQ(draw(), straight) << "drawn again straight while its raster is made";
        // Without this wait the next draws might still go straight to the target, and the
        // comparison would say nothing about the raster.
        GlobalQueues::userInitiated().waitForDone();
        const QImage made = draw(), copied = draw();
        EXPECT_EQ(made, copied) << "the raster is kept";
        // Rounding apart (a few levels where antialiased text meets a
        // translucent chip), the same pixels.
        int worst = 0, beyondRounding = 0;
        for (int y = 0; y < straight.height(); ++y)
            for (int x = 0; x < straight.width(); ++x) {
                const QColor a = straight.pixelColor(x, y), b = made.pixelColor(x, y);
                const int most = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                           std::abs(a.blue() - b.blue())});
                worst = std::max(worst, most);
                if (most > 3) ++beyondRounding;
            }
        EXPECT_LE(worst, 16);
        // At most one pixel in 2000 may differ by more than 3 levels: a 400 by 800 picture allows
        // 160 of them.
        EXPECT_LE(beyondRounding, straight.width() * straight.height() / 2000);
    }
}

TEST_F(MermaidImageOutputTest, PixelsShowNodeFillsAndEdgeStrokes) {
    auto image = rendered(flowchart);
    ASSERT_TRUE(image);
    QImage pixels = doubled(*image);
    // One node box's inside near its left edge, and the curve midway between the boxes.
    const QRectF a(28, 28, 150, 56);
    // These rectangles repeat the layout's positions in points, so a change to its margins, box
    // sizes or gaps has to be carried over here. The gap between the boxes runs from y 84 to y
    // 162.
    const QRectF b(28, 162, 150, 56);
    auto at = [&](QPointF point) { return pixels.pixelColor((point * 2).toPoint()); };
    EXPECT_TRUE(near(at(QPointF(a.left() + 4, a.center().y())), VeltoColors::qColor(theme.elevatedSurface), 3));
    // This works out to the point (103, 111), which is pixel (206, 222) in the doubled picture.
    const QPointF onCurve(a.center().x(), (a.bottom() + b.top()) / 2 - 12);
    // The background is sampled 20 points to the side rather than assumed, so the expected stroke
    // colour follows whatever is painted behind the curve.
    const QColor beside = at(onCurve + QPointF(20, 0));
    const QColor muted = VeltoColors::qColor(theme.mutedText);
    // The stroke's opacity of 0.78 multiplies the alpha the theme colour already has.
    EXPECT_TRUE(near(at(onCurve), blended(muted, 0.78 * muted.alphaF(), beside), 6))
        << at(onCurve).name().toStdString() << " beside " << beside.name().toStdString();

    auto diagram = rendered(sequence);
    ASSERT_TRUE(diagram);
    QImage sequencePixels = doubled(*diagram);
    const QPointF insideBox(101 - 60, 14 + 4); // the first participant's box
    EXPECT_TRUE(near(sequencePixels.pixelColor((insideBox * 2).toPoint()), VeltoColors::qColor(theme.elevatedSurface), 3));
}

TEST_F(MermaidImageOutputTest, PdfPagesCarryTheLabelsAsText) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("diagrams.pdf");
    {
        // The painter is destroyed before the writer, and both before pdftotext runs, so the file
        // is complete when it is read.
        QPdfWriter writer(path);
        // At 72 dots per inch one painter unit is one point, which lets image sizes be used as
        // they are.
        writer.setResolution(72);
        QPainter painter(&writer);
        auto first = rendered(flowchart);
        auto second = rendered(sequence);
        ASSERT_TRUE(first && second);
        first->draw(painter, QRectF(QPointF(20, 20), first->size()));
        second->draw(painter, QRectF(QPointF(20, 300), second->size()));
    }
    // Line breaks and runs of spaces are folded into single spaces. Labels painted as pixels or
    // outlines would not appear in this output.
    const QString text = testing::outputOf("pdftotext", {path, "-"}).simplified();
    for (const char* label : {"Start", "Finish", "Alice", "Bob", "Hello"}) {
        EXPECT_TRUE(text.contains(label)) << label << " in " << text.toStdString();
    }
}

} // namespace
} // namespace velto
