/*
 * Checks what is drawn around and over inline text: code chip backgrounds, pictures, source
 * colours, and a PDF whose text must stay extractable. Lines come from LineBuilder by hand or from
 * markdown through InlineBand, are shaped into a VeltoTextLine, and go to the InlineText functions
 * together with a painter. Expected positions are derived from the line's own string offsets,
 * converted from 1/65536 point and moved by the drawing origin, so no glyph widths are written
 * into the tests.
 */
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

#include "InlineTextTestSupport.hpp"
#include "desktop/fonts/VeltoFontResolver.hpp"

namespace velto {
namespace {

using testing::InlineBand;
using testing::interFont;
using testing::lightTheme;
namespace InlineText = VeltoMacInlineText;
using testing::RecordingPainter;

class VeltoMacInlineDecorationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureGuiApplication(); }
};

// A small line built by hand: plain text and chips of given groups.
struct LineBuilder {
    VeltoAttributedLine line;
    VeltoFont font = interFont(14);

    // Returns the builder itself so that pieces can be chained in the case tables.
    LineBuilder& plain(std::u16string_view text) {
        VeltoTextAttributes attributes;
        attributes.font = font;
        line.append(text, attributes);
        return *this;
    }
    // Spacer, the pieces (bold when marked), spacer, all of one group.
    LineBuilder& chip(uint64_t group, std::vector<std::pair<std::u16string_view, bool>> pieces) {
        // The spacer comes as a line of its own whose first run is a placeholder. Its metrics and
        // attributes are copied to both ends of the chip, and each copy takes one character of the
        // string, so a chip of "ab" is four characters long.
        const auto spacer = InlineText::codeChipSpacer(font, group, 3);
        line.appendPlaceholder(*spacer.runs().front().placeholder, spacer.runs().front().attributes);
        for (const auto& [text, bold] : pieces) {
            VeltoTextAttributes attributes;
            // A bold piece gets a different font and so its own run, while the group stays the
            // same; the background must not break there.
            attributes.font = bold ? VeltoFontManager::convertToBold(font) : font;
            attributes.inlineCodeChip = true;
            attributes.inlineCodeGroup = group;
            line.append(text, attributes);
        }
        line.appendPlaceholder(*spacer.runs().front().placeholder, spacer.runs().front().attributes);
        return *this;
    }
};

// The x extent of the characters [start, end) of a line, in points.
std::pair<double, double> extentOf(const VeltoTextLine& line, std::size_t start, std::size_t end) {
    // Offsets are measured from the start of the line, so callers still add the x of the drawing
    // origin.
    return {line.offsetForStringIndex(start) / 65536.0, line.offsetForStringIndex(end) / 65536.0};
}

TEST_F(VeltoMacInlineDecorationTest, ChipBackgroundsCoverTheirGroups) {
    struct Case {
        const char* label;
        LineBuilder built;
        // Ranges exclude their end and include the spacers. In the split case "x " takes 0 and 1,
        // the first spacer 2, "bo" and "ld" 3 to 6 and the last spacer 7, which gives {2, 8}. In
        // the third case both chips have group 3, yet the plain text between them makes two
        // backgrounds.
        std::vector<std::pair<std::size_t, std::size_t>> groups; // string ranges of the backgrounds
    };
    const std::vector<Case> cases = {
        {"adjacent chips", LineBuilder().chip(1, {{u"ab", false}}).chip(2, {{u"cd", false}}), {{0, 4}, {4, 8}}},
        {"chip split into bold and plain", LineBuilder().plain(u"x ").chip(7, {{u"bo", true}, {u"ld", false}}),
         {{2, 8}}},
        {"group closes at plain text", LineBuilder().chip(3, {{u"a", false}}).plain(u" mid ").chip(3, {{u"b", false}}),
         {{0, 3}, {8, 11}}},
        {"no chips", LineBuilder().plain(u"plain"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const VeltoTextLine line(c.built.line);
        RecordingPainter painter;
        InlineText::drawCodeChipBackgrounds(line, painter, lightTheme(), false, QPointF(10, 50));
        const auto rects = painter.filledRects();
        // Has to hold before the loop below, which indexes the groups by the number of rectangles.
        ASSERT_EQ(rects.size(), c.groups.size());
        // The height comes from the chip text alone: spacers and plain runs are skipped, and the
        // tallest chip run sets it for all backgrounds of the line, so bold and plain pieces share
        // one box.
        double ascent = 0, descent = 0;
        for (const auto& run : line.runs()) {
            if (!run.placeholder && line.attributeRuns()[run.attributeRun].attributes.inlineCodeChip) {
                ascent = std::max(ascent, run.ascent / 65536.0);
                descent = std::max(descent, run.descent / 65536.0);
            }
        }
        for (std::size_t i = 0; i < rects.size(); ++i) {
            const auto [left, right] = extentOf(line, c.groups[i].first, c.groups[i].second);
            EXPECT_NEAR(rects[i].left(), 10 + left, 1e-6) << i;
            EXPECT_NEAR(rects[i].right(), 10 + right, 1e-6) << i;
            // The baseline is at 50 and the box has a margin of 1 above and below. With an ascent
            // of 13 and a descent of 4 it would start at 36 and be 19 high.
            EXPECT_NEAR(rects[i].top(), 50 - ascent - 1, 1e-6) << i;
            EXPECT_NEAR(rects[i].height(), ascent + descent + 2, 1e-6) << i;
        }
    }
}

TEST_F(VeltoMacInlineDecorationTest, ChipColoursFollowTheThemeOrGreys) {
    const VeltoTextLine line(LineBuilder().chip(1, {{u"code", false}}).line);
    const auto& theme = lightTheme();
    struct Case {
        bool monochrome;
        QColor fill;
        QColor stroke;
    };
    const Case cases[] = {
        {false, VeltoColors::qColor(VeltoColors::color(theme.blueAccent, theme.rhythm.inlineCodeChipAlpha)),
         VeltoColors::qColor(theme.hairline)},
        {true, QColor::fromRgbF(0.92f, 0.92f, 0.92f, 1.0f), QColor::fromRgbF(0.45f, 0.45f, 0.45f, 0.7f)},
    };
    for (const Case& c : cases) {
        RecordingPainter painter;
        InlineText::drawCodeChipBackgrounds(line, painter, theme, c.monochrome, {});
        // One chip gives two paths, the fill first and the outline over it.
        ASSERT_EQ(painter.paths.size(), 2u);
        EXPECT_FALSE(painter.paths[0].stroked);
        // Compares the 16-bit colour channels, not the way each QColor happens to store them.
        EXPECT_EQ(painter.paths[0].color.rgba64(), c.fill.rgba64()) << c.monochrome;
        EXPECT_TRUE(painter.paths[1].stroked);
        EXPECT_EQ(painter.paths[1].thickness, 1);
        EXPECT_EQ(painter.paths[1].color.rgba64(), c.stroke.rgba64()) << c.monochrome;
        EXPECT_EQ(painter.paths[0].bounds, painter.paths[1].bounds);
    }
}

TEST_F(VeltoMacInlineDecorationTest, ImagesStandOnTheBaseline) {
    VeltoAttributedLine attributed;
    VeltoTextAttributes text;
    text.font = interFont(14);
    attributed.append(u"ab", text);
    VeltoTextAttributes picture = text;
    // The pixels are left unset because just the size matters: the recorder notes 8 by 4 for the
    // source, while the target is the 24 by 12 of the placeholder.
    picture.inlineImage = VeltoImage::bitmap(QImage(QSize(8, 4), QImage::Format_ARGB32));
    // Ascent 12, descent 0, width 24: with no descent, the bottom edge lies on the baseline.
    attributed.appendPlaceholder({12, 0, 24}, picture);
    VeltoTextAttributes missing = text;
    // A null picture still reserves its room in the line but must not lead to a draw call.
    missing.inlineImage = VeltoImage::bitmap(QImage());
    attributed.appendPlaceholder({12, 0, 24}, missing);
    attributed.append(u"c", text);
    const VeltoTextLine line(attributed);

    RecordingPainter painter;
    InlineText::drawInlineImages(line, painter, QPointF(5, 30));
    ASSERT_EQ(painter.images.size(), 1u) << "a placeholder without a picture stays empty";
    // The picture is character 2, directly after "ab".
    const double x = 5 + line.offsetForStringIndex(2) / 65536.0;
    EXPECT_NEAR(painter.images[0].first.left(), x, 1e-6);
    // The top is the baseline less the ascent: 30 - 12 = 18.
    EXPECT_NEAR(painter.images[0].first.top(), 18, 1e-6);
    EXPECT_NEAR(painter.images[0].first.width(), 24, 1e-6);
    EXPECT_NEAR(painter.images[0].first.height(), 12, 1e-6);
    EXPECT_EQ(painter.images[0].second, QSizeF(8, 4));
}

TEST_F(VeltoMacInlineDecorationTest, SourceColoursRedrawTheirGlyphs) {
    InlineBand band("*a*b");
    const SyntaxHighlightSourceColorPlan plan(band.parsed, {0, 4}, band.codeColors,
                                              SyntaxHighlightSourceColorLimits::screen(), std::nullopt, {});
    ASSERT_FALSE(plan.isEmpty());
    const auto& theme = lightTheme();
    // Looks a source byte up in the plan and returns the colour of the first run containing it, or
    // nothing where the plan has no run.
    const auto colourAt = [&](uint64_t byte) -> std::optional<QColor> {
        for (const auto& run : plan.runs()) {
            if (run.range.contains(byte)) return VeltoColors::qColor(run.role.colorToken(theme));
        }
        return std::nullopt;
    };
    ASSERT_TRUE(colourAt(1) && colourAt(2));
    // Bytes 1 and 2 need different colours, otherwise the accent case below could not show which
    // of the two was used.
    ASSERT_NE(*colourAt(1), *colourAt(2));

    // The whole line: each coloured glyph once, in its span's colour.
    {
        VeltoTextAttributes attributes;
        attributes.font = interFont(14);
        const VeltoTextLine line(VeltoAttributedLine(u"*a*b", attributes));
        RecordingPainter painter;
        InlineText::drawSourceColors(line, line.text(), {0, 4}, plan, theme, painter);
        // The text is plain ASCII, one byte and one glyph per character, so the glyphs drawn can
        // be counted against the coloured bytes.
        std::size_t drawn = 0;
        for (const auto& glyphs : painter.glyphs) drawn += glyphs.ids.size();
        std::size_t coloured = 0;
        for (uint64_t byte = 0; byte < 4; ++byte) coloured += colourAt(byte).has_value();
        EXPECT_EQ(drawn, coloured);
        for (std::size_t i = 1; i < painter.glyphs.size(); ++i) {
            EXPECT_NE(painter.glyphs[i].color, painter.glyphs[i - 1].color) << "one draw per colour stretch";
        }
    }
    // A glyph of two characters ("e" + U+0301 composed) takes its first character's colour.
    {
        VeltoTextAttributes attributes;
        attributes.font = interFont(14);
        const VeltoTextLine line(VeltoAttributedLine(u"e\u0301", attributes));
        // The case depends on the font composing the pair; with two glyphs it would test something
        // else.
        ASSERT_EQ(testing::glyphCount(line), 1u);
        RecordingPainter painter;
        // The plan made for "*a*b" is reused for its byte ranges alone. In UTF-8 the "e" is byte 1
        // and the accent bytes 2 and 3, so the single glyph could take either colour and must take
        // that of byte 1.
        InlineText::drawSourceColors(line, line.text(), {1, 4}, plan, theme, painter);
        ASSERT_EQ(painter.glyphs.size(), 1u);
        EXPECT_EQ(painter.glyphs[0].color, *colourAt(1));
    }
    // No plan runs: nothing is drawn again.
    {
        const VeltoTextLine line = testing::lineOf(u"plain", interFont(14));
        RecordingPainter painter;
        InlineText::drawSourceColors(line, line.text(), {0, 5}, SyntaxHighlightSourceColorPlan(), theme, painter);
        EXPECT_TRUE(painter.glyphs.empty());
    }
}

TEST_F(VeltoMacInlineDecorationTest, APdfOfADecoratedLineGivesItsTextBack) {
    InlineBand band("Run `chip` then [link](https://example.com) and ==marked== ![pic](p.png) $x^2$ done");
    band.blocks->cache->natural = QSize(16, 16);
    auto displayLine = band.wholeLine();
    // Layout widths are in 1/65536 point, so this is 600 points.
    displayLine.width = 600 * 65536;
    const VeltoTextLine line(band.attributed(displayLine));
    // Without placeholders in the string, the test would not show that text survives around them.
    ASSERT_TRUE(line.text().find(VeltoAttributedLine::placeholderCharacter) != std::u16string::npos);

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("line.pdf");
    {
        // The inner scope matters: the painter is destroyed first and then the writer, which
        // completes the file before pdftotext opens it.
        QPdfWriter writer(path);
        // At 72 dots per inch one painter unit equals one point, the unit the text is measured in.
        writer.setResolution(72);
        QPainter painter(&writer);
        // The line is drawn with its baseline at y = 0, so without this shift its glyphs would lie
        // above the page.
        painter.translate(40, 60);
        VeltoQPainterTextPainter target(painter);
        // Backgrounds go first because later drawing covers earlier; the text has to end up on top
        // of its chips.
        InlineText::drawCodeChipBackgrounds(line, target, lightTheme(), false, {});
        line.draw(target, {0, 0});
        InlineText::drawInlineImages(line, target, {});
    }
    // The dash sends the text to standard output. Collapsing white space keeps line breaks and
    // wide gaps from breaking the match, and a missing tool gives empty text, which fails below.
    const QString text = testing::outputOf("pdftotext", {path, "-"}).simplified();
    // The phrases hold no backticks, link target or equals signs, and the formula reads "x2". The
    // picture sits between them, so they are looked for separately.
    for (const char* visible : {"Run chip then link and marked", "x2 done"}) {
        EXPECT_TRUE(text.contains(visible)) << text.toStdString();
    }
}

} // namespace
} // namespace velto
