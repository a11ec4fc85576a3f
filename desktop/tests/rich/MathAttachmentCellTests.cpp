/*
 * Draws math attachment cells for decorations, stacks, matrices and fractions into a recording
 * painter, then compares the recorded glyphs and rules with positions worked out by hand. Parts
 * get different colours so that their glyphs can be found again in the recording. The expected
 * positions use the cell's own parts for widths, ascents and descents, which leaves the gaps,
 * insets and stacking order as the things under test. Vertical positions grow downwards, so a
 * part's baseline is its top plus its ascent, or its bottom minus its descent.
 */
#include "desktop/rich/FractionAttachmentCell.hpp"
#include "desktop/rich/MathDecorationAttachmentCell.hpp"
#include "desktop/rich/MathMatrixAttachmentCell.hpp"
#include "desktop/rich/MathStackAttachmentCell.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "desktop/fonts/VeltoFontResolver.hpp"
#include "desktop/tests/text/TextTestSupport.hpp"

namespace velto {
namespace {

using testing::interFont;
using testing::RecordingPainter;

// Left 10, top 20, right 70 and bottom 60. The origin is not zero, so a cell that forgot to add
// the frame's position would be caught.
const QRectF frame(10, 20, 60, 40);

VeltoAttributedLine partOf(std::u16string_view text, QColor color, double size = 14) {
    VeltoTextAttributes attributes;
    attributes.font = interFont(size);
    attributes.foreground = color;
    return VeltoAttributedLine(text, attributes);
}

// The first glyph drawn in `color`, which tells the parts apart.
const RecordingPainter::Glyphs* drawnIn(const RecordingPainter& painter, QColor color) {
    const auto found = std::find_if(painter.glyphs.begin(), painter.glyphs.end(),
                                    [&](const auto& glyphs) { return glyphs.color == color; });
    // The pointer leads into the painter's own list, so it holds only while the painter lives and
    // records nothing more.
    return found == painter.glyphs.end() ? nullptr : &*found;
}

// Where a part's first glyph lands when its line starts at (left, baseline).
QPointF firstGlyphOf(const MathCellPart& part, double left, double baseline) {
    // Lays the part out again on its own and adds the glyph's offset to the line's start. Glyph
    // positions are stored in units of 1/65536, hence the division. The part must have at least
    // one glyph, as the first run is read without a check.
    const VeltoTextLine line(part.text());
    const auto& run = line.runs().front();
    return {left + static_cast<double>(run.xs[0]) / 65536, baseline + run.ys[0] / 65536.0};
}

void expectGlyphAt(const RecordingPainter& painter, QColor color, QPointF expected) {
    const auto* glyphs = drawnIn(painter, color);
    // A failed ASSERT leaves only this helper, not the calling test. It has to come first because
    // the lines below read through the pointer.
    ASSERT_NE(glyphs, nullptr) << color.name().toStdString();
    EXPECT_NEAR(glyphs->positions[0].x(), expected.x(), 1e-4);
    EXPECT_NEAR(glyphs->positions[0].y(), expected.y(), 1e-4);
}

class MathAttachmentCellTest : public ::testing::Test {
protected:
    // Fonts in Qt need a running QGuiApplication, so it must exist before the first test of the
    // suite lays out text.
    static void SetUpTestSuite() { testing::ensureGuiApplication(); }
};

TEST_F(MathAttachmentCellTest, DecorationCellsPlaceAccentsRulesAndBody) {
    const QColor body = Qt::blue;
    const QColor accent = Qt::red;
    const struct {
        const char* label;
        std::optional<std::u16string> decoration;
        bool overline;
        bool underline;
        double bodyLift;
        std::optional<double> ruleY;
    } cases[] = {
        {"accent", u"\u02C6", false, false, 0, std::nullopt},
        {"overline", std::nullopt, true, false, 0, frame.top() + 1},
        {"underline", std::nullopt, false, true, 2, frame.bottom() - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const MathDecorationAttachmentCell cell(partOf(u"x", body), c.decoration, accent, c.overline, c.underline,
                                                frame.size());
        RecordingPainter painter;
        cell.draw(painter, frame, std::nullopt);
        // The body starts at the left edge and rests on the bottom edge. Only an underline lifts
        // it, by 2, to make room for the rule: its lower edge then lies at 58, with the rule
        // centred at 59.
        expectGlyphAt(painter, body,
                      firstGlyphOf(cell.body(), frame.left(), frame.bottom() - c.bodyLift - cell.body().descent()));
        if (c.decoration) {
            // Rebuilt with the size the cell should choose, 0.28 of the frame's height but not
            // less than 8. For a height of 40 that is 11.2.
            const MathCellPart glyph = mathCellGlyph(
                *c.decoration, VeltoFontResolver::systemFont(std::max(0.28 * frame.height(), 8.0), 500), accent);
            expectGlyphAt(painter, accent,
                          firstGlyphOf(glyph, glyph.centredLeft(frame), frame.top() + glyph.ascent()));
        }
        // An accent adds a glyph and no rule, so the accent row expects no lines at all.
        ASSERT_EQ(painter.lines.size(), c.ruleY ? 1u : 0u);
        if (c.ruleY) {
            EXPECT_EQ(painter.lines[0].line, QLineF(frame.left(), *c.ruleY, frame.right(), *c.ruleY));
            EXPECT_DOUBLE_EQ(painter.lines[0].thickness, 0.9);
            EXPECT_EQ(painter.lines[0].color, accent);
        }
    }
}

TEST_F(MathAttachmentCellTest, StacksBuildUpwardsFromTheBottomEdge) {
    const QColor base = Qt::blue;
    const QColor over = Qt::red;
    const QColor under = Qt::darkGreen;
    const struct {
        const char* label;
        bool hasOver;
        bool hasUnder;
    } cases[] = {{"over and under", true, true}, {"only over", true, false}, {"only under", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto overText = c.hasOver ? std::optional(partOf(u"o", over, 10)) : std::nullopt;
        const auto underText = c.hasUnder ? std::optional(partOf(u"u", under, 10)) : std::nullopt;
        const MathStackAttachmentCell cell(partOf(u"B", base), overText, underText, frame.size());
        RecordingPainter painter;
        cell.draw(painter, frame, std::nullopt);
        // Follows the cell upwards: this is the lower edge of the next part to be placed. The part
        // below, if there is one, sits on the frame's edge, and its height plus a gap of 2 is
        // taken off before the base. The same gap separates the base from the part above.
        double bottom = frame.bottom();
        if (c.hasUnder) {
            const auto& part = *cell.under();
            expectGlyphAt(painter, under, firstGlyphOf(part, part.centredLeft(frame), bottom - part.descent()));
            bottom -= part.size().height() + 2;
            // The part below pushes the cell further down by its full height, so that the base and
            // not the lower part stays near the text's baseline.
            EXPECT_DOUBLE_EQ(cell.cellBaselineOffset(), -2 - part.size().height());
        } else {
            EXPECT_DOUBLE_EQ(cell.cellBaselineOffset(), -2);
        }
        const auto& middle = cell.base();
        expectGlyphAt(painter, base, firstGlyphOf(middle, middle.centredLeft(frame), bottom - middle.descent()));
        if (c.hasOver) {
            const auto& part = *cell.over();
            const double overBottom = bottom - middle.size().height() - 2;
            expectGlyphAt(painter, over, firstGlyphOf(part, part.centredLeft(frame), overBottom - part.descent()));
        }
        // The flags count as 0 or 1, so this also catches a part drawn twice or one that should be
        // absent.
        EXPECT_EQ(painter.glyphs.size(), 1u + c.hasOver + c.hasUnder);
    }
}

TEST_F(MathAttachmentCellTest, MatricesDrawTheirGridAndTheirEnvironmentsDelimiters) {
    const QColor cells = Qt::blue;
    const QColor delimiters = Qt::red;
    const VeltoFont delimiterFont = interFont(20);
    {
        SCOPED_TRACE("a short second row and an empty third");
        const std::vector<std::vector<VeltoAttributedLine>> rows{
            {partOf(u"a", cells), partOf(u"bb", cells)}, {partOf(u"c", cells)}, {}};
        const std::vector<double> widths{20, 30};
        const std::vector<double> heights{17, 18, 20};
        const MathMatrixAttachmentCell cell(MathEnvironment::pmatrix, rows, delimiters, delimiterFont, widths,
                                            heights, frame.size());
        RecordingPainter painter;
        cell.draw(painter, frame, std::nullopt);
        std::vector<QPointF> drawn;
        for (const auto& glyphs : painter.glyphs) {
            // The parentheses are recorded as well, so only glyphs in the cells' colour are kept,
            // in the order they were drawn.
            if (glyphs.color == cells) drawn.push_back(glyphs.positions[0]);
        }
        // A cell is centred in its column's width and hangs from the top of its row, whatever the
        // row's height.
        const auto at = [&](std::size_t row, std::size_t column, double columnLeft, double rowTop) {
            const auto& part = cell.rows()[row][column];
            return firstGlyphOf(part, columnLeft + (widths[column] - part.size().width()) / 2,
                                rowTop + part.ascent());
        };
        // The grid starts 14 in and 4 down, at (24, 24). Columns are 16 apart and rows 8, so the
        // second column begins at 24 + 20 + 16 = 60 and the second row at 24 + 17 + 8 = 49. The
        // missing cell and the empty third row draw nothing.
        const double left = frame.left() + 14;
        const double top = frame.top() + 4;
        const std::vector<QPointF> expected{at(0, 0, left, top), at(0, 1, left + 20 + 16, top),
                                            at(1, 0, left, top + 17 + 8)};
        ASSERT_EQ(drawn.size(), expected.size());
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_NEAR(drawn[i].x(), expected[i].x(), 1e-4);
            EXPECT_NEAR(drawn[i].y(), expected[i].y(), 1e-4);
        }
    }
    const struct {
        const char* label;
        MathEnvironment environment;
        std::u16string left;
        std::u16string right;
    } cases[] = {
        {"parentheses", MathEnvironment::pmatrix, u"(", u")"},
        {"double bars", MathEnvironment::Vmatrix, u"\u2016", u"\u2016"},
        {"cases: a brace at the left alone", MathEnvironment::cases, u"{", u""},
        {"matrix: bare", MathEnvironment::matrix, u"", u""},
        {"aligned: bare", MathEnvironment::aligned, u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const MathMatrixAttachmentCell cell(c.environment, {{partOf(u"a", cells)}}, delimiters, delimiterFont, {10},
                                            {17}, frame.size());
        RecordingPainter painter;
        cell.draw(painter, frame, std::nullopt);
        std::vector<QPointF> drawn;
        for (const auto& glyphs : painter.glyphs) {
            if (glyphs.color == delimiters) drawn.push_back(glyphs.positions[0]);
        }
        std::vector<QPointF> expected;
        // Delimiters are centred on the frame by the font's size, not by the glyph's height: 40 -
        // 20 / 2 = 30 is the top of their box.
        const double boxTop = frame.center().y() - delimiterFont.size / 2;
        if (!c.left.empty()) {
            const auto glyph = mathCellGlyph(c.left, delimiterFont, delimiters);
            expected.push_back(firstGlyphOf(glyph, frame.left(), boxTop + glyph.ascent()));
        }
        // The right delimiter ends at the frame's right edge, so its width is taken off. An empty
        // string means that no glyph is expected on that side, as with the lone brace of cases.
        if (!c.right.empty()) {
            const auto glyph = mathCellGlyph(c.right, delimiterFont, delimiters);
            expected.push_back(
                firstGlyphOf(glyph, frame.right() - glyph.size().width(), boxTop + glyph.ascent()));
        }
        ASSERT_EQ(drawn.size(), expected.size());
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_NEAR(drawn[i].x(), expected[i].x(), 1e-4);
            EXPECT_NEAR(drawn[i].y(), expected[i].y(), 1e-4);
        }
    }
}

TEST_F(MathAttachmentCellTest, FractionsPutTheNumeratorAboveTheRule) {
    const QColor numerator = Qt::blue;
    const QColor denominator = Qt::darkGreen;
    const QColor rule = Qt::red;
    // The last scale is below 0.8, so it also reaches the lower limit of the rule's thickness.
    for (const double s : {1.05, 0.92, 0.5}) {
        SCOPED_TRACE(s);
        const FractionAttachmentCell cell(partOf(u"a", numerator), partOf(u"b", denominator), rule, s,
                                          frame.size());
        RecordingPainter painter;
        cell.draw(painter, frame, std::nullopt);
        const auto& top = cell.numerator();
        const auto& bottom = cell.denominator();
        // The rule lies below the numerator's height times s, with a gap of 3 * s. The parts' own
        // ascents are not scaled, only the distances. The denominator's top follows 2 * s below
        // the rule, and the rule stops 2 * s short of both sides: at 0.5 it runs from 11 to 69.
        const double ruleY = frame.top() + top.size().height() * s + 3 * s;
        expectGlyphAt(painter, numerator, firstGlyphOf(top, top.centredLeft(frame), frame.top() + top.ascent()));
        expectGlyphAt(painter, denominator,
                      firstGlyphOf(bottom, bottom.centredLeft(frame), ruleY + 2 * s + bottom.ascent()));
        ASSERT_EQ(painter.lines.size(), 1u);
        EXPECT_EQ(painter.lines[0].line, QLineF(frame.left() + 2 * s, ruleY, frame.right() - 2 * s, ruleY));
        // The rule is as thick as the scale but not thinner than 0.8, so 0.5 gives 0.8 while 0.92
        // and 1.05 stay as they are.
        EXPECT_DOUBLE_EQ(painter.lines[0].thickness, std::max(s, 0.8));
        EXPECT_EQ(painter.lines[0].color, rule);
    }
}

TEST_F(MathAttachmentCellTest, BaselineOffsetsLowerEachKindOfCell) {
    const auto under = partOf(u"u", Qt::black, 10);
    // Measured separately from the cell, so the expected offset does not depend on the cell's own
    // arithmetic.
    const double underHeight = naturalSize(under).height();
    const struct {
        const char* label;
        std::shared_ptr<const VeltoTextAttachmentCell> cell;
        double offset;
    } cases[] = {
        {"decoration", std::make_shared<MathDecorationAttachmentCell>(partOf(u"x", Qt::black), std::nullopt,
                                                                      Qt::black, true, false, frame.size()),
         -2},
        {"stack with under", std::make_shared<MathStackAttachmentCell>(partOf(u"x", Qt::black), std::nullopt, under,
                                                                       frame.size()),
         -2 - underHeight},
        {"matrix", std::make_shared<MathMatrixAttachmentCell>(MathEnvironment::matrix,
                                                              std::vector<std::vector<VeltoAttributedLine>>{},
                                                              Qt::black, interFont(), std::vector<double>{},
                                                              std::vector<double>{}, frame.size()),
         -0.42 * frame.height()},
        {"fraction", std::make_shared<FractionAttachmentCell>(partOf(u"a", Qt::black), partOf(u"b", Qt::black),
                                                              Qt::black, 1.05, frame.size()),
         -0.34 * frame.height()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Negative offsets put the cell below the baseline. Decorations use a fixed 2 and stacks
        // add the lower part's height, while the other two take a share of the frame's height:
        // 0.42 * 40 = 16.8 for a matrix, even one without rows, and 0.34 * 40 = 13.6 for a
        // fraction.
        EXPECT_DOUBLE_EQ(c.cell->cellBaselineOffset(), c.offset);
        EXPECT_EQ(c.cell->cellSize(), frame.size());
    }
}

TEST_F(MathAttachmentCellTest, AForcedColourReachesRulesGlyphsAndParts) {
    const std::shared_ptr<const VeltoTextAttachmentCell> cells[] = {
        std::make_shared<MathDecorationAttachmentCell>(partOf(u"x", Qt::blue), u"\u02DC", Qt::red, true, false,
                                                       frame.size()),
        std::make_shared<MathMatrixAttachmentCell>(MathEnvironment::bmatrix,
                                                   std::vector<std::vector<VeltoAttributedLine>>{
                                                       {partOf(u"a", Qt::blue)}},
                                                   Qt::red, interFont(), std::vector<double>{10},
                                                   std::vector<double>{17}, frame.size()),
        std::make_shared<FractionAttachmentCell>(partOf(u"a", Qt::blue), partOf(u"b", Qt::green), Qt::red, 1.05,
                                                 frame.size()),
    };
    for (const auto& cell : cells) {
        RecordingPainter painter;
        // Black is not among the colours these cells were built with, so any part that ignored the
        // forced colour would show up in its own.
        cell->draw(painter, frame, QColor(Qt::black));
        ASSERT_FALSE(painter.glyphs.empty());
        // Covers the parts' text as well as accents and delimiters, since they are all recorded as
        // glyphs. The matrix records no rules, which is why only the glyphs are required to be
        // present.
        for (const auto& glyphs : painter.glyphs) EXPECT_EQ(glyphs.color, QColor(Qt::black));
        for (const auto& line : painter.lines) EXPECT_EQ(line.color, QColor(Qt::black));
    }
}

} // namespace
} // namespace velto
