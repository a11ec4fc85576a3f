/*
 * Draws rich blocks into a real PDF file and reads it back with poppler's pdftotext and pdftoppm,
 * so the checks rest on what another program sees in the page. Kinds are rendered in PDF mode,
 * layout stacks the results, write draws them and pixels turns the page into an image. The tests
 * then look for words in the extracted text and for colours at points computed from the same
 * layout.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cmath>

#include "desktop/tests/rich/RichBlocksTestSupport.hpp"
#include "desktop/text/VeltoMacTextMeasurer.hpp"

namespace velto {
namespace {

using Rendered = VeltoMacRichBlocks::Rendered;

// Has to agree with the 144 dots per inch given to pdftoppm: 144 / 72 = 2.
constexpr double scale = 2; // pixels per point of the rasterised pages
const QColor pictureColor(20, 160, 90);

// Compares channel by channel. The small default tolerance absorbs rounding on the way through the
// PDF and the rasteriser, yet still tells the greys 0.9 and 0.96 apart, which are 230 and 245 of
// 255.
bool near(const QColor& a, const QColor& b, int tolerance = 4) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

bool isDark(const QColor& color) { return color.lightness() < 110; }

// One page of rich blocks drawn as a PDF export draws them, read back by
// poppler as text and as pixels at 144 dots per inch.
class VeltoMacRichBlockPDFPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureGuiApplication();
        // A fatal failure here keeps the test body from running without a folder to write to.
        ASSERT_TRUE(folder.isValid());
        // Cleared before and after, so that no test sees a block rendered for another one.
        blocks->clearRenderCache();
    }
    void TearDown() override { blocks->clearRenderCache(); }

    struct Placed {
        Rendered rendered;
        QRectF rect;
    };

    // The blocks one under the other from (40, 40), 400 points wide.
    std::vector<Placed> layout(const std::vector<Rendered>& rendered) const {
        std::vector<Placed> placed;
        // Each block starts 20 points below the end of the one before: after a block 60 high at
        // 40, the next is at 120. The stack has to fit on a single page, since write never starts
        // a second one.
        double y = 40;
        for (const Rendered& block : rendered) {
            placed.push_back({block, QRectF(40, y, 400, block.blockHeight())});
            y += block.blockHeight() + 20;
        }
        return placed;
    }

    QString write(const std::vector<Placed>& placed, bool monochrome) const {
        const QString path = folder.filePath(monochrome ? "grey.pdf" : "colour.pdf");
        QPdfWriter writer(path);
        // At 72 dots per inch one painter unit is one point, and without margins the origin is the
        // corner of the page, so layout rectangles map straight onto it. The page is set up before
        // the painter begins, because later changes would not reach the page already started.
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        for (const Placed& block : placed)
            VeltoMacRichBlocks::drawPDFBlock(block.rendered, definition, measurer, monochrome, painter, block.rect);
        // On return the painter is destroyed before the writer, which completes the file before
        // the caller reads it.
        return path;
    }

    QImage pixels(const QString& pdf) const {
        const QString stem = folder.filePath("page");
        // With -singlefile, pdftoppm converts one page and adds no page number to the name, so the
        // result is the stem plus .png.
        testing::outputOf("pdftoppm", {"-r", "144", "-png", "-singlefile", pdf, stem});
        return QImage(stem + ".png");
    }
    static QColor at(const QImage& image, QPointF point) { return image.pixelColor((point * scale).toPoint()); }

    // The width of 400 matches the rectangles that layout hands out.
    Rendered render(const VeltoMacRichBlocks::Kind& kind) const {
        return blocks->render(kind, 400, theme, VeltoRemoteImageAuthorization::withheld, RichContentRenderMode::pdf);
    }
    // Built by hand without a label, so it is drawn bare, with no panel around it. Its radius of
    // 12 is what the corner checks below count on.
    Rendered picture() const {
        QImage image(200, 100, QImage::Format_ARGB32);
        image.fill(pictureColor);
        Rendered rendered;
        rendered.rhythm = theme.rhythm;
        rendered.rhythm.pictureRadius = 12;
        rendered.image = VeltoImage::bitmap(image);
        rendered.contentHeight = 100;
        return rendered;
    }

    // The folder and the files in it are removed when the fixture is destroyed.
    QTemporaryDir folder;
    // Also handed to measurer, so it must stay declared before it.
    std::shared_ptr<testing::ImageBlocks> blocks = std::make_shared<testing::ImageBlocks>();
    const VeltoThemeDefinition& definition = testing::lightTheme();
    const VeltoTheme& theme = testing::lightMaterialized();
    const VeltoMacTextMeasurer measurer{definition, testing::metricsOf(definition), std::nullopt,
                                        VeltoRemoteImageAuthorization::withheld, blocks};
};

TEST_F(VeltoMacRichBlockPDFPeerTest, PagesCarryFormulasDiagramsPicturesAndFallbacks) {
    const Rendered formula =
        render(testing::mathKind("\\frac{p}{q} + \\begin{pmatrix} 1 & 2 \\\\ 3 & 4 \\end{pmatrix}"));
    const Rendered diagram = render(testing::mermaidKind("graph TD\nA[Start]-->B[Finish]"));
    const Rendered failed = render(testing::imageKind("missing-cat.png", "a grey cat"));
    // These make sure that each block took the intended path: a typeset formula, a diagram image
    // and a fallback for the missing picture.
    ASSERT_TRUE(formula.mathText);
    ASSERT_TRUE(diagram.image);
    ASSERT_TRUE(failed.fallback);
    const auto placed = layout({formula, diagram, picture(), failed});
    const QString pdf = write(placed, false);

    // simplified() turns line breaks and runs of spaces into single spaces, so a phrase that wraps
    // on the page is still found.
    const QString text = testing::outputOf("pdftotext", {pdf, "-"}).simplified();
    for (const char* expected : {"p", "q", "1", "2", "3", "4", "Start", "Finish", "a grey cat", "missing-cat.png"})
        EXPECT_TRUE(text.contains(expected)) << expected << " in " << text.toStdString();

    const QImage page = pixels(pdf);
    ASSERT_FALSE(page.isNull());
    // The fraction comes first: a dark horizontal rule starts at the content's left.
    const QRectF content(placed[0].rect.left() + formula.rhythm.panelPadding + formula.rhythm.panelAccentBarWidth,
                         placed[0].rect.top() + formula.rhythm.panelPadding, 12, formula.contentHeight);
    bool rule = false;
    for (int y = static_cast<int>(content.top() * scale); y < content.bottom() * scale && !rule; ++y) {
        // Counts dark pixels in a row and starts again at each light one. Ten of them are an
        // unbroken line five points long, and the search stops after the first row that has it.
        int run = 0;
        for (int x = static_cast<int>(content.left() * scale); x < content.right() * scale + 8; ++x) {
            run = isDark(page.pixelColor(x, y)) ? run + 1 : 0;
            rule = rule || run >= 10;
        }
    }
    EXPECT_TRUE(rule) << "no fraction rule";

    // The picture fills its rounded rectangle at the top-left of its block.
    const QRectF place(placed[2].rect.topLeft(), QSizeF(200, 100));
    EXPECT_TRUE(near(at(page, place.center()), pictureColor));
    // These points lie 12 in from the side, where the curve ends, and 2 from the edge, so they are
    // inside the shape. The point (1, 1) is about 15.6 from the corner circle's centre at (12,
    // 12), outside its radius of 12; the wide tolerance there rejects even a partly blended
    // corner.
    EXPECT_TRUE(near(at(page, place.topLeft() + QPointF(12, 2)), pictureColor));
    EXPECT_TRUE(near(at(page, place.bottomRight() - QPointF(12, 2)), pictureColor));
    EXPECT_FALSE(near(at(page, place.topLeft() + QPointF(1, 1)), pictureColor, 40));
}

TEST_F(VeltoMacRichBlockPDFPeerTest, MonochromePagesDrawPanelsInGreys) {
    const Rendered failed = render(testing::imageKind("missing-cat.png"));
    const auto placed = layout({failed});
    const QImage page = pixels(write(placed, true));
    ASSERT_FALSE(page.isNull());
    const QRectF rect = placed[0].rect;
    const VeltoRhythm& rhythm = failed.rhythm;
    const auto grey = [](double g) { return QColor::fromRgbF(g, g, g); };
    // Right of the label, right of the fallback text and inside the bar.
    EXPECT_TRUE(near(at(page, QPointF(rect.right() - 20, rect.top() + rhythm.panelLabelHeight / 2)), grey(0.9)));
    EXPECT_TRUE(near(at(page, QPointF(rect.right() - 20, rect.bottom() - rhythm.panelPadding / 2)), grey(0.96)));
    EXPECT_TRUE(near(at(page, QPointF(rect.left() + rhythm.panelAccentBarWidth / 2,
                                      rect.top() + rhythm.panelLabelHeight + 10)),
                     grey(0.35)));
}

} // namespace
} // namespace velto
