/*
 * Draws shaped lines through a recording painter, into images and into a PDF, and checks that what
 * comes out matches what was measured. The recording tests compare glyph ids, positions and
 * decorations with the line's own runs; the image tests look at pixels, and the PDF test reads the
 * file back with command line tools. Positions and widths in a line are in units of 1/65536, so
 * they are divided before being compared with painter coordinates.
 */
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "TextTestSupport.hpp"
#include "desktop/text/VeltoDrawingFaces.hpp"

namespace velto {
namespace {

using testing::interFont;
using testing::lineOf;
using testing::monoFont;

using testing::RecordingPainter;

class VeltoTextLineDrawingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureGuiApplication(); }
};

TEST_F(VeltoTextLineDrawingTest, DrawsExactlyTheMeasuredGlyphsAndPositions) {
    VeltoTextAttributes attributes;
    attributes.font = interFont();
    attributes.foreground = QColor(Qt::blue);
    attributes.background = QColor(Qt::yellow);
    attributes.underline = VeltoUnderlineStyle::single;
    attributes.strikethrough = true;
    // Mixes a tab, right-to-left Hebrew and an emoji with Latin text, so that the line needs
    // several runs and holds one glyph that is not drawn.
    VeltoAttributedLine attributed(u"Tab\there \u05E9\u05DC\u05D5\u05DD \U0001F600", attributes);
    const VeltoTextLine line(attributed);
    RecordingPainter painter;
    const QPointF origin(10, 20);
    line.draw(painter, origin);
    std::vector<uint32_t> expectedIds;
    std::vector<QPointF> expectedPositions;
    for (const auto& run : line.runs()) {
        for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
            // Glyphs marked as not drawn still belong to the run but must not reach the painter.
            if (run.drawn[i] == 0) continue;
            expectedIds.push_back(run.glyphs[i]);
            // Run positions are relative to the line's origin: an x of 98304 is 1.5, which lands
            // at 11.5 from an origin of 10.
            expectedPositions.emplace_back(origin.x() + static_cast<double>(run.xs[i]) / 65536,
                                           origin.y() + run.ys[i] / 65536.0);
        }
    }
    std::vector<uint32_t> ids;
    std::vector<QPointF> positions;
    for (const auto& drawn : painter.glyphs) {
        ids.insert(ids.end(), drawn.ids.begin(), drawn.ids.end());
        positions.insert(positions.end(), drawn.positions.begin(), drawn.positions.end());
        EXPECT_EQ(drawn.color, QColor(Qt::blue));
    }
    EXPECT_EQ(ids, expectedIds);
    EXPECT_EQ(positions, expectedPositions);
    EXPECT_EQ(ids.size() + 1, [&] {
        std::size_t all = 0;
        for (const auto& run : line.runs()) all += run.glyphs.size();
        return all;
    }()); // the tab draws nothing
    EXPECT_EQ(painter.fills.size(), line.runs().size());
    // Each run gets one background fill and two lines, one for the underline and one for the
    // strikethrough.
    EXPECT_EQ(painter.lines.size(), 2 * line.runs().size());
    double covered = 0;
    for (const auto& fill : painter.fills) covered += fill.rect.width();
    // The fills must add up to the whole line width, so the background also covers the tab, where
    // no glyph is drawn.
    EXPECT_NEAR(covered, static_cast<double>(line.width()) / 65536, 1e-6);
}

TEST_F(VeltoTextLineDrawingTest, FontSmoothingNeverChangesGlyphsOrPositions) {
    const auto line = lineOf(u"Smooth -> text", interFont());
    RecordingPainter off;
    RecordingPainter on;
    // The last argument turns smoothing off or on; it may change how glyphs look but not which
    // ones are drawn or where, or text would shift with the setting.
    line.draw(off, {0, 0}, false);
    line.draw(on, {0, 0}, true);
    ASSERT_EQ(off.glyphs.size(), on.glyphs.size());
    for (std::size_t i = 0; i < on.glyphs.size(); ++i) {
        EXPECT_EQ(off.glyphs[i].ids, on.glyphs[i].ids);
        EXPECT_EQ(off.glyphs[i].positions, on.glyphs[i].positions);
    }
    const auto& face = *line.runs().front().face->face;
    EXPECT_TRUE(VeltoDrawingFaces::rawFont(face, 14, false).isValid());
    EXPECT_TRUE(VeltoDrawingFaces::rawFont(face, 14, true).isValid());
}

TEST_F(VeltoTextLineDrawingTest, EverySizeOfAFaceDrawsAsTheFontDatabasesOwnFontOfThatSize) {
    const auto line = lineOf(u"Sized", interFont());
    const VeltoShapingFace& face = *line.runs().front().face->face;
    const auto glyphs = line.runs().front().glyphs;
    ASSERT_FALSE(glyphs.empty());
    // 12 comes twice with another size in between, so a size asked for again is checked after the
    // face has served others. 20.5 covers sizes that are not whole.
    for (const double size : {27.0, 12.0, 20.5, 12.0}) {
        QFont font(QString::fromStdString(face.description.familyName));
        font.setStyleName(QString::fromStdString(face.styleName));
        // Without merging, Qt cannot bring in another family for a missing glyph, and without
        // subpixel antialiasing the result is comparable with smoothing off.
        font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::NoSubpixelAntialias));
        font.setHintingPreference(QFont::PreferNoHinting);
        font.setPixelSize(static_cast<int>(size));
        QRawFont expected = QRawFont::fromFont(font);
        // QFont takes whole pixel sizes only, so 20.5 was cut to 20 above; the raw font accepts
        // fractions and gets the exact size here.
        expected.setPixelSize(size);
        const QRawFont& drawn = VeltoDrawingFaces::rawFont(face, size, false);
        ASSERT_TRUE(drawn.isValid()) << size;
        EXPECT_EQ(drawn.pixelSize(), size);
        // Equal "head" tables point to the same font data, and the glyph images below then show
        // that it is rasterised alike.
        EXPECT_EQ(drawn.fontTable("head"), expected.fontTable("head")) << size;
        for (const uint32_t glyph : glyphs) {
            EXPECT_EQ(drawn.alphaMapForGlyph(glyph), expected.alphaMapForGlyph(glyph)) << size << " glyph " << glyph;
        }
    }
}

// The horizontal extent of pixels darker than the background.
std::pair<int, int> inkExtent(const QImage& image) {
    // The extent starts out inverted, so an image without ink returns its width and -1, which the
    // caller's check of left against right catches.
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // White is 255; the margin leaves out pixels that antialiasing has barely tinted.
            if (qGray(image.pixel(x, y)) < 250) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return {left, right};
}

TEST_F(VeltoTextLineDrawingTest, DrawnTextLiesWithinItsMeasuredWidth) {
    const std::u16string texts[] = {u"Measured width of a sentence.", u"WAVE VAT", u"\u6F22\u5B57 kanji"};
    for (const auto& text : texts) {
        const auto line = lineOf(text, interFont(18));
        QImage image(600, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            // The painter lives in its own block so that it has finished with the image before the
            // pixels are read.
            QPainter painter(&image);
            line.draw(painter, {20, 40});
        }
        const auto [left, right] = inkExtent(image);
        ASSERT_LE(left, right);
        EXPECT_GE(left, 20 - 1);
        EXPECT_LE(right, 20 + std::ceil(static_cast<double>(line.width()) / 65536) + 1);
    }
}

TEST_F(VeltoTextLineDrawingTest, AnEmojiLineDrawsColouredPixels) {
    const auto line = lineOf(u"\U0001F34E", interFont(32));
    // The line asks for Inter, so the emoji face here shows that the run records the fallback font
    // actually used.
    EXPECT_EQ(line.runs().front().font.face.familyName, "Noto Color Emoji");
    QImage image(100, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        line.draw(painter, {10, 45});
    }
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Black, grey and white have no saturation, so an emoji drawn as a plain one-colour
            // shape in black would count no pixels.
            if (pixel.saturation() > 100 && pixel.value() > 60) ++coloured;
        }
    }
    EXPECT_GT(coloured, 50);
}

TEST_F(VeltoTextLineDrawingTest, APdfEmbedsTheFacesAndGivesItsTextBack) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("lines.pdf");
    {
        // The painter is declared after the writer and so is destroyed first; leaving the block
        // then completes the file before the tools open it.
        QPdfWriter writer(path);
        writer.setResolution(72);
        QPainter painter(&writer);
        lineOf(u"Prose in Inter", interFont(14)).draw(painter, {40, 60});
        lineOf(u"code_in_mono()", monoFont(12)).draw(painter, {40, 90});
    }
    const QString fonts = testing::outputOf("pdffonts", {path});
    // Empty output ends the test as skipped, so the checks below run only where pdffonts gave a
    // result.
    if (fonts.isEmpty()) GTEST_SKIP() << "pdffonts is not installed";
    EXPECT_TRUE(fonts.contains("Inter")) << fonts.toStdString();
    EXPECT_TRUE(fonts.contains("JetBrainsMono")) << fonts.toStdString();
    // The "-" makes pdftotext write to standard output instead of a file. Finding the strings
    // there shows that the embedded glyphs still map back to characters.
    const QString text = testing::outputOf("pdftotext", {path, "-"});
    EXPECT_TRUE(text.contains("Prose in Inter")) << text.toStdString();
    EXPECT_TRUE(text.contains("code_in_mono()")) << text.toStdString();
}

} // namespace
} // namespace velto
