/*
 * Breaks attributed text into lines for a given width, then draws them into a rectangle or from a
 * point. The tests read the line texts and metrics from the frame and compare them with the glyph
 * positions and clips a recording painter collects. Breaking depends on the width given at
 * construction, while the rectangle given at drawing decides which lines show and where centred
 * ones sit.
 */
#include "desktop/text/VeltoTextFrame.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TextTestSupport.hpp"

namespace velto {
namespace {

using testing::interFont;
using testing::RecordingPainter;

// Defaults to breaking by word, which the width helper and most of the drawing tests rely on.
VeltoAttributedLine textOf(std::u16string_view text, VeltoParagraphStyle::LineBreak lineBreak =
                                                         VeltoParagraphStyle::LineBreak::byWord) {
    VeltoTextAttributes attributes;
    attributes.font = interFont();
    VeltoAttributedLine line(text, attributes);
    line.setParagraphStyle({lineBreak, VeltoParagraphStyle::Alignment::natural});
    return line;
}

double widthOf(std::u16string_view text) { return naturalSize(textOf(text)).width(); }

// Copies the text of each line as the frame holds it, so hanging spaces and added ellipses are
// part of what the tests compare.
std::vector<std::u16string> linesOf(const VeltoTextFrame& frame) {
    std::vector<std::u16string> texts;
    for (const auto& line : frame.lines()) texts.push_back(line.line.text());
    return texts;
}

class VeltoTextFrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureGuiApplication(); }
};

TEST_F(VeltoTextFrameTest, BreaksLinesByWordOrCharacter) {
    using Lines = std::vector<std::u16string>;
    using LineBreak = VeltoParagraphStyle::LineBreak;
    const struct {
        const char* label;
        std::u16string text;
        LineBreak lineBreak;
        double width;
        Lines lines;
    } cases[] = {
        {"by word, the space hanging", u"alpha beta", LineBreak::byWord, widthOf(u"alpha"), Lines{u"alpha ", u"beta"}},
        {"by character", u"alpha beta", LineBreak::byCharacter, widthOf(u"alph"), Lines{u"alph", u"a b", u"eta"}},
        {"a word wider than the width breaks by grapheme", u"alphabet", LineBreak::byWord, widthOf(u"alph"),
         Lines{u"alph", u"abe", u"t"}},
        {"a width below 1 still takes one grapheme a line", u"ab", LineBreak::byWord, -5, Lines{u"a", u"b"}},
        {"line ends of every kind", u"a\nb\r\nc\rd\u2028e\u2029\nf", LineBreak::byWord, 1000,
         Lines{u"a", u"b", u"c", u"d", u"e", u"", u"f"}},
        {"one line when it fits", u"alpha beta", LineBreak::byWord, 1000, Lines{u"alpha beta"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const VeltoTextFrame frame(textOf(c.text, c.lineBreak), c.width);
        EXPECT_EQ(linesOf(frame), c.lines);
        double height = 0;
        for (const auto& line : frame.lines()) {
            // Lines of one unit are exempt, because a line takes at least one grapheme even when
            // that is wider than the limit.
            if (line.line.text().size() > 1) {
                // Widths below 1 are treated as 1 here. For "alpha " in the width of "alpha", this
                // also shows that the hanging space is not counted in the line's width.
                EXPECT_LE(line.width, std::max(c.width, 1.0) + 1e-6);
            }
            EXPECT_GT(line.height, 0) << "an empty line takes its font's metrics";
            height += line.height;
        }
        EXPECT_NEAR(frame.size().height(), height, 1e-9);
    }
}

TEST_F(VeltoTextFrameTest, TailTruncationKeepsOneLineEndingInAnEllipsis) {
    using LineBreak = VeltoParagraphStyle::LineBreak;
    // Measured with the ellipsis included, so the expected result fits exactly and one more letter
    // would not.
    const double width = widthOf(u"alpha b\u2026");
    const VeltoTextFrame cut(textOf(u"alpha beta gamma", LineBreak::truncatingTail), width);
    ASSERT_EQ(cut.lines().size(), 1u);
    EXPECT_EQ(cut.lines()[0].line.text(), u"alpha b\u2026");
    EXPECT_LE(cut.size().width(), width + 1e-6);

    const VeltoTextFrame whole(textOf(u"alpha", LineBreak::truncatingTail), 1000);
    EXPECT_EQ(linesOf(whole), std::vector<std::u16string>{u"alpha"});
    // The width is ample here; the ellipsis stands for the second line, which truncation drops.
    const VeltoTextFrame secondLine(textOf(u"alpha\nbeta", LineBreak::truncatingTail), 1000);
    EXPECT_EQ(linesOf(secondLine), std::vector<std::u16string>{u"alpha\u2026"});
}

TEST_F(VeltoTextFrameTest, FitRulesDecideWhichLinesARectangleShows) {
    const VeltoTextFrame frame(textOf(u"one\ntwo\nthree"), 1000);
    ASSERT_EQ(frame.lines().size(), 3u);
    const double first = frame.lines()[0].height;
    const struct {
        const char* label;
        // Half a line still shows the first line under wholeLines. The extra 0.5 in the second
        // case keeps rounding from losing the second line and is far too little for a third.
        double height;
        VeltoTextFrame::Fit fit;
        std::size_t lines;
        bool clips;
    } cases[] = {
        {"shorter than the first line: it still draws", first / 2, VeltoTextFrame::Fit::wholeLines, 1, false},
        {"two whole lines", first * 2 + 0.5, VeltoTextFrame::Fit::wholeLines, 2, false},
        {"clipped draws every line", first / 2, VeltoTextFrame::Fit::clipped, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QRectF rect(10, 20, 200, c.height);
        RecordingPainter painter;
        frame.draw(painter, rect, c.fit);
        // Each of the three words is drawn as one glyph run, so the number of runs equals the
        // number of lines shown.
        ASSERT_EQ(painter.glyphs.size(), c.lines);
        // Holds the top of the current line; the ascent is added for the check, and the line's
        // height moves it on to the next.
        double baseline = rect.top();
        for (std::size_t i = 0; i < c.lines; ++i) {
            EXPECT_NEAR(painter.glyphs[i].positions[0].y(), baseline + frame.lines()[i].ascent, 1e-4);
            baseline += frame.lines()[i].height;
        }
        if (c.clips) {
            // The clip must be set to the rectangle and then cleared, in that order, so that it
            // does not affect later drawing.
            EXPECT_EQ(painter.clips, (std::vector<std::optional<QRectF>>{rect, std::nullopt}));
        } else {
            EXPECT_TRUE(painter.clips.empty());
        }
    }
}

TEST_F(VeltoTextFrameTest, CentredLinesAndFontLeading) {
    VeltoAttributedLine text = textOf(u"ab\nabcd");
    text.setParagraphStyle({VeltoParagraphStyle::LineBreak::byWord, VeltoParagraphStyle::Alignment::centered});
    const VeltoTextFrame frame(text, 1000);
    RecordingPainter painter;
    frame.draw(painter, QRectF(0, 0, 100, 100), VeltoTextFrame::Fit::wholeLines);
    ASSERT_EQ(painter.glyphs.size(), 2u);
    EXPECT_NEAR(painter.glyphs[0].positions[0].x(), (100 - widthOf(u"ab")) / 2, 1e-3);
    EXPECT_NEAR(painter.glyphs[1].positions[0].x(), (100 - widthOf(u"abcd")) / 2, 1e-3);
    // The frame reports the width of its longest line, not the width it was allowed.
    EXPECT_NEAR(frame.size().width(), widthOf(u"abcd"), 1e-6);

    // The third argument adds the font's leading to the height. Line metrics are integers in units
    // of 1/65536, hence the division.
    const VeltoTextFrame leading(textOf(u"ab"), 1000, true);
    const VeltoTextLine line(textOf(u"ab"));
    EXPECT_NEAR(leading.size().height(),
                (static_cast<double>(line.ascent()) + line.descent() + line.leading()) / 65536, 1e-9);
}

TEST_F(VeltoTextFrameTest, TextAtAPointHangsFromItsTopLeft) {
    const auto text = textOf(u"x");
    RecordingPainter painter;
    VeltoTextFrame::drawAtPoint(text, painter, QPointF(3, 7));
    ASSERT_EQ(painter.glyphs.size(), 1u);
    // The point is the top of the text, so the baseline lies one ascent below 7.
    EXPECT_NEAR(painter.glyphs[0].positions[0].y(), 7 + VeltoTextLine(text).ascent() / 65536.0, 1e-6);
}

} // namespace
} // namespace velto
