/*
 * Lays text out in a box of fixed width and height, then compares both the resulting lines and the
 * glyphs drawn from them. Expected widths and heights are measured with the same font instead of
 * written as numbers, so the cases hold whatever the font's metrics are. Each case checks the line
 * texts first, then where the first glyph of each drawn line lands.
 */
#include "desktop/text/VeltoTextBox.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TextTestSupport.hpp"

namespace velto {
namespace {

using testing::interFont;
using testing::RecordingPainter;
using Alignment = VeltoParagraphStyle::Alignment;

VeltoAttributedLine textOf(std::u16string_view text, Alignment alignment) {
    VeltoTextAttributes attributes;
    attributes.font = interFont();
    VeltoAttributedLine line(text, attributes);
    // The style asks for tail truncation, yet the box still wraps; the ellipsis appears only on
    // the last line that fits when text is left over.
    line.setParagraphStyle({VeltoParagraphStyle::LineBreak::truncatingTail, alignment});
    return line;
}

double widthOf(std::u16string_view text) { return naturalSize(textOf(text, Alignment::natural)).width(); }

// One line's height in the box: ascent, descent and leading.
double lineHeight() { return VeltoTextBox(textOf(u"x", Alignment::natural), QRectF(0, 0, 1000, 1000)).lines()[0].height; }

class VeltoTextBoxTest : public ::testing::Test {
protected:
    // Qt needs a GUI application before fonts are used, so it is set up once ahead of the first
    // test.
    static void SetUpTestSuite() { testing::ensureGuiApplication(); }
};

TEST_F(VeltoTextBoxTest, WrapsAlignsAndCutsTheLastLine) {
    using Lines = std::vector<std::u16string>;
    const double wide = widthOf(u"alpha beta gamma") + 2;
    const struct {
        const char* label;
        std::u16string text;
        Alignment alignment;
        double width;
        // With 1.5 there is room for one whole line only, so "alpha beta" is cut to make room for
        // the ellipsis. With 2 and a spacing of 4, two lines would need 2 * height + 4, so again
        // one remains.
        double lines; // the box's height in line heights
        double spacing;
        Lines shown;
    } cases[] = {
        {"a line that fits", u"alpha beta", Alignment::natural, wide, 3, 0, Lines{u"alpha beta"}},
        {"wrapping at spaces", u"alpha beta gamma", Alignment::natural, widthOf(u"alpha beta"), 3, 0,
         Lines{u"alpha beta ", u"gamma"}},
        {"a word longer than the box", u"alphabet", Alignment::natural, widthOf(u"alph"), 3, 0,
         Lines{u"alph", u"abe", u"t"}},
        {"centred", u"alpha", Alignment::centered, wide, 1, 0, Lines{u"alpha"}},
        {"too low: the last line cut", u"alpha beta gamma delta", Alignment::natural, widthOf(u"alpha beta"), 1.5, 0,
         Lines{u"alpha be\u2026"}},
        {"spacing pushes the second line out", u"alpha beta gamma", Alignment::natural, widthOf(u"alpha beta"), 2, 4,
         Lines{u"alpha be\u2026"}},
        {"an empty string", u"", Alignment::natural, wide, 3, 0, Lines{}},
    };
    const double height = lineHeight();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The corner is away from zero, so a layout that ignored the box's origin would fail the
        // position checks.
        const QRectF rect(10, 20, c.width, c.lines * height);
        const VeltoTextBox box(textOf(c.text, c.alignment), rect, c.spacing);
        Lines shown;
        for (const auto& line : box.lines()) shown.push_back(line.line.text());
        EXPECT_EQ(shown, c.shown);
        RecordingPainter painter;
        box.draw(painter, QColor(Qt::black));
        // The first glyph run of each line, by its baseline; a cut line may add a run for "…".
        std::vector<RecordingPainter::Glyphs> firstRuns;
        for (const auto& run : painter.glyphs) {
            // Runs that share a baseline belong to one line, so a text run followed by an ellipsis
            // run adds a single entry.
            if (firstRuns.empty() || firstRuns.back().positions.front().y() != run.positions.front().y())
                firstRuns.push_back(run);
        }
        // Stops here on a mismatch, because the loop below indexes firstRuns. For the empty string
        // both sizes are 0, so nothing may be drawn.
        ASSERT_EQ(firstRuns.size(), c.shown.size());
        for (std::size_t index = 0; index < box.lines().size(); ++index) {
            const auto& line = box.lines()[index];
            EXPECT_LE(line.width, c.width + 1e-6);
            // A centred line has half of the unused width on its left: a 40 wide line in a 100
            // wide box starts 30 in.
            const double left = c.alignment == Alignment::centered ? rect.left() + (c.width - line.width) / 2 : rect.left();
            const QPointF origin = firstRuns[index].positions.front();
            EXPECT_NEAR(origin.x(), left, 0.5);
            EXPECT_NEAR(origin.y(), rect.top() + index * (height + c.spacing) + line.ascent, 1e-6);
            EXPECT_EQ(firstRuns[index].color, QColor(Qt::black));
        }
    }
}

} // namespace
} // namespace velto
