/*
 * Parses short formulas, lays them out with MathTypesetter::layout and checks the resulting runs
 * and attachment cells against numbers tied to the font size s. Text runs are flattened by itemsOf
 * into Items and compared within a tolerance, while cells are fetched by onlyCell and measured
 * against the sizes their own parts report, so no glyph metrics are written down here. The
 * fixture's layout makes a fresh MathLayoutWork per formula with a budget far above what it needs.
 * The last test builds its own work objects with tight budgets or a cancelling callback, to pin
 * down how visits are counted and what text survives a refusal.
 */
#include "desktop/rich/MathTypesetter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/fonts/VeltoFontResolver.hpp"
#include "desktop/rich/FractionAttachmentCell.hpp"
#include "desktop/rich/MathDecorationAttachmentCell.hpp"
#include "desktop/rich/MathMatrixAttachmentCell.hpp"
#include "desktop/rich/MathStackAttachmentCell.hpp"
#include "desktop/tests/text/TextTestSupport.hpp"
#include "markdown/base/Utf16.hpp"
#include "markdown/math/MathParser.hpp"

namespace velto {
namespace {

// The size handed to layout throughout; at 20, a raised script sits at 0.48 * 20 = 9.6 points and
// a lowered one at -4.8.
constexpr double s = 20;

// One run as the table states it: sizes as factors of s, offsets in points.
struct Item {
    std::string text; // "[fraction]" and so on for an attachment
    // Font size divided by s, so 0.68 stands for 13.6 points. Stays 0 for an attachment, whose
    // font is not compared.
    double size = 0;
    double offset = 0;
    double kern = 0;
    bool underline = false;
};

// Without this operator gtest would print an Item as raw bytes in PrintToString and in the failure
// messages.
std::ostream& operator<<(std::ostream& out, const Item& item) {
    return out << "{" << item.text << " " << item.size << " " << item.offset << " " << item.kern << " "
               << item.underline << "}";
}

// Sizes are multiplied by s in the layout and divided again in itemsOf, so exact equality could
// fail on rounding alone; text and underline must still match exactly.
bool near(const Item& a, const Item& b) {
    return a.text == b.text && std::abs(a.size - b.size) < 1e-6 && std::abs(a.offset - b.offset) < 1e-6 &&
           std::abs(a.kern - b.kern) < 1e-9 && a.underline == b.underline;
}

// A cell class outside these four yields "[?]", which no table row expects, so the comparison
// fails visibly instead of passing by accident.
std::string kindOf(const VeltoTextAttachmentCell& cell) {
    if (dynamic_cast<const FractionAttachmentCell*>(&cell)) return "[fraction]";
    if (dynamic_cast<const MathDecorationAttachmentCell*>(&cell)) return "[decoration]";
    if (dynamic_cast<const MathStackAttachmentCell*>(&cell)) return "[stack]";
    if (dynamic_cast<const MathMatrixAttachmentCell*>(&cell)) return "[matrix]";
    return "[?]";
}

// Pass the theme's text scale as `scale` to get sizes independent of it: a 40 point font at scale
// 2 gives 40 / (20 * 2) = 1. Offsets and kerns are copied undivided, which is what lets the text
// scale test see that they do not grow.
std::vector<Item> itemsOf(const VeltoAttributedLine& line, double scale = 1) {
    std::vector<Item> items;
    for (const auto& run : line.runs()) {
        const auto& a = run.attributes;
        if (a.attachment) {
            // Size and underline are fixed for a cell, but its offset and kern are real, so a
            // fraction in a superscript still shows its 9.6 point lift.
            items.push_back({kindOf(*a.attachment), 0, a.baselineOffset, a.kern, false});
            continue;
        }
        // The substring is cut before the conversion to UTF-8 because run.start and run.length
        // index the line's UTF-16 text.
        items.push_back({Utf16::toUtf8(line.text().substr(run.start, run.length)), a.font.size / (s * scale),
                         a.baselineOffset, a.kern, a.underline == VeltoUnderlineStyle::single});
    }
    return items;
}

// EXPECT rather than ASSERT, since a gtest ASSERT cannot be used in a function that returns a
// value; after a failed parse the test goes on with whatever root the result holds.
MathNode parsed(const std::string& source) {
    const auto result = MathParser::parse(source, MarkdownLimits::standard(), 1 << 24, std::chrono::seconds(10), {});
    EXPECT_TRUE(result.succeeded()) << source;
    return result.root;
}

MathLayoutWork freeWork() {
    return MathLayoutWork(RichContentWorkGuard(0, 1 << 30, std::chrono::seconds(100), {}));
}

class MathLayoutTest : public ::testing::Test {
protected:
    // Runs before the first fixture object is built, and so before the theme member below is
    // initialised.
    static void SetUpTestSuite() { testing::ensureGuiApplication(); }
    VeltoTheme theme = VeltoTheme::named(defaultVeltoThemeName, 1, false);

    // A null `other` means the fixture's own theme. The work object lives just for this call, so
    // what one formula is charged never counts against the next.
    VeltoAttributedLine layout(const std::string& source, bool display = true, const VeltoTheme* other = nullptr) {
        MathLayoutWork work = freeWork();
        return MathTypesetter::layout(parsed(source), other ? *other : theme, s, display, work);
    }
};

// Runs are compared one by one and in order. Neighbours with equal attributes are expected to stay
// separate: "a b" gives three runs, with a thin space as the middle one.
TEST_F(MathLayoutTest, FormulasBecomeTheTablesRuns) {
    using Items = std::vector<Item>;
    // Nesting does not add offsets up: in x^{y^z} the z shrinks twice, to 0.68 * 0.68 = 0.4624 of
    // s, yet sits at the same 9.6 points as y.
    const double up = 0.48 * s;
    const double down = -0.24 * s;
    // Some rules the rows hold: with both scripts present the factor drops from 0.68 to 0.66 and
    // the subscript comes first. A root lifts its content by one point, which adds to a script's
    // offset, so the 2 in \sqrt{x^2} lies at 10.6. Operators such as \sum grow to 1.28 in display
    // mode but keep their 0.35 kern in both modes. The negative space \! leaves no run at all.
    const struct {
        const char* source;
        bool display;
        Items items;
    } cases[] = {
        {"x^2", true, Items{{"x", 1, 0, 0.1}, {"2", 0.68, up, 0.1}}},
        {"x_i", true, Items{{"x", 1, 0, 0.1}, {"i", 0.68, down, 0.1}}},
        {"x_i^2", true, Items{{"x", 1, 0, 0.1}, {"i", 0.66, down, 0.1}, {"2", 0.66, up, 0.1}}},
        {"x^{y^z}", true, Items{{"x", 1, 0, 0.1}, {"y", 0.68, up, 0.1}, {"z", 0.68 * 0.68, up, 0.1}}},
        {"\\sqrt{}", true, Items{{"\u221A", 1.12, 0, 0.1}}},
        {"\\sqrt{x}", true, Items{{"\u221A", 1.12, 0, 0.1}, {"x", 1, 1, 0.1, true}}},
        {"\\sqrt{x^2}", true, Items{{"\u221A", 1.12, 0, 0.1}, {"x", 1, 1, 0.1, true}, {"2", 0.68, up + 1, 0.1, true}}},
        {"\\sin", true, Items{{"sin", 1, 0, 0.1}}},
        {"\\sin", false, Items{{"sin", 1, 0, 0.1}}},
        {"\\operatorname{foo}", true, Items{{"foo", 1, 0, 0.1}}},
        {"\\sum", true, Items{{"\u2211", 1.28, 0, 0.35}}},
        {"\\sum", false, Items{{"\u2211", 1, 0, 0.35}}},
        {"\\lim", true, Items{{"lim", 1.28, 0, 0.35}}},
        {"\\text{if }x", true, Items{{"if ", 0.92, 0, 0}, {"x", 1, 0, 0.1}}},
        {"\\left(x\\right)", true, Items{{"(", 1.16, 0, 0.1}, {"x", 1, 0, 0.1}, {")", 1.16, 0, 0.1}}},
        {"a\\,b", true, Items{{"a", 1, 0, 0.1}, {"\u2009", 1, 0, 0.1}, {"b", 1, 0, 0.1}}},
        {"a\\:b", true, Items{{"a", 1, 0, 0.1}, {"\u2005", 1, 0, 0.1}, {"b", 1, 0, 0.1}}},
        {"a\\;b", true, Items{{"a", 1, 0, 0.1}, {"\u2004", 1, 0, 0.1}, {"b", 1, 0, 0.1}}},
        {"a\\!b", true, Items{{"a", 1, 0, 0.1}, {"b", 1, 0, 0.1}}},
        {"\\quad", true, Items{{"\u2003", 1, 0, 0.1}}},
        {"\\qquad", true, Items{{"\u2003\u2003", 1, 0, 0.1}}},
        {"a b", true, Items{{"a", 1, 0, 0.1}, {"\u2009", 1, 0, 0.1}, {"b", 1, 0, 0.1}}},
        {"\\frac{a}{b}", true, Items{{"[fraction]", 0, 0, 0}}},
        {"\\hat{x}", true, Items{{"[decoration]", 0, 0, 0}}},
        {"\\overset{a}{b}", true, Items{{"[stack]", 0, 0, 0}}},
        {"x^{\\frac{a}{b}}", true, Items{{"x", 1, 0, 0.1}, {"[fraction]", 0, up, 0}}},
    };
    for (const auto& c : cases) {
        // The mode belongs in the trace because \sin and \sum each appear once per mode.
        SCOPED_TRACE(std::string(c.source) + (c.display ? " display" : " inline"));
        const auto items = itemsOf(layout(c.source, c.display));
        // Equal counts are required before the loop indexes c.items[i]; a mismatch ends the whole
        // test, so later rows are not run.
        ASSERT_EQ(items.size(), c.items.size()) << ::testing::PrintToString(items);
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_TRUE(near(items[i], c.items[i])) << items[i] << " expected " << c.items[i];
        }
    }
}

// A style replaces the font of base and script alike: both runs of x^2 must carry the font built
// at the full s, so the script loses its 0.68 shrink and is told apart just by its 9.6 point
// offset.
TEST_F(MathLayoutTest, StylesSetTheirFontOverTheWholeBody) {
    const struct {
        const char* source;
        VeltoFont font;
    } cases[] = {
        {"\\mathrm{x^2}", theme.displayFont(s, VeltoFontWeight::regular)},
        {"\\mathit{x^2}", VeltoFontManager::convertToItalic(theme.displayFont(s, VeltoFontWeight::regular))},
        {"\\mathbf{x^2}", theme.displayFont(s, VeltoFontWeight::bold)},
        {"\\mathsf{x^2}", VeltoFontResolver::systemFont(s)},
        {"\\mathtt{x^2}", theme.monoFont(s, VeltoFontWeight::regular)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const auto line = layout(c.source);
        ASSERT_EQ(line.runs().size(), 2u);
        for (const auto& run : line.runs()) EXPECT_EQ(run.attributes.font, c.font);
        EXPECT_DOUBLE_EQ(line.runs()[1].attributes.baselineOffset, 0.48 * s) << "scripts keep their offsets";
    }
}

// The one cell of a text, kept alive past the text.
template <typename Cell>
std::shared_ptr<const Cell> onlyCell(const VeltoAttributedLine& line) {
    EXPECT_EQ(line.runs().size(), 1u);
    // The at(0) throws on a line without runs, where operator[] would be undefined, and the shared
    // pointer keeps the cell alive after a temporary line is gone.
    auto cell = std::dynamic_pointer_cast<const Cell>(line.runs().at(0).attributes.attachment);
    // Returning null would crash the callers, which dereference at once; gtest reports the
    // exception as a failure of the running test.
    if (cell == nullptr) throw std::runtime_error("not the expected cell");
    return cell;
}

// Expected sizes are built from what the parts report plus fixed gaps, so the checks hold whatever
// font is in use.
TEST_F(MathLayoutTest, CellsMeasureFromTheirPartsNaturalSizes) {
    for (const bool display : {true, false}) {
        SCOPED_TRACE(display ? "display" : "inline");
        // The holder must be a named variable: the line returned by layout dies at the end of this
        // statement, and `cell` below refers into what the holder owns.
        const auto holder = onlyCell<FractionAttachmentCell>(layout("\\frac{a}{bb}", display));
        const auto& cell = *holder;
        const double scale = display ? 1.05 : 0.92;
        const QSizeF top = cell.numerator().size();
        const QSizeF bottom = cell.denominator().size();
        EXPECT_EQ(cell.cellScale(), scale);
        // The scale applies to the gap as well as to the parts: widths of 10 and 18 in display
        // mode give (18 + 8) * 1.05 = 27.3.
        EXPECT_NEAR(cell.cellSize().width(), (std::max(top.width(), bottom.width()) + 8) * scale, 1e-9);
        EXPECT_NEAR(cell.cellSize().height(), (top.height() + bottom.height() + 7) * scale, 1e-9);
        // The parts are set at 0.76 * 20 = 15.2 points in both modes; the display or inline factor
        // enters through cellScale alone.
        EXPECT_DOUBLE_EQ(cell.numerator().text().runs()[0].attributes.font.size, 0.76 * s);
    }
    const struct {
        const char* source;
        bool overline;
        bool underline;
        bool accent;
    } decorations[] = {
        {"\\hat{x}", false, false, true},
        {"\\vec{x}", false, false, true},
        {"\\overline{x}", true, false, false},
        {"\\underline{x}", false, true, false},
        {"\\hat{}", false, false, true},
    };
    for (const auto& d : decorations) {
        SCOPED_TRACE(d.source);
        const auto holder = onlyCell<MathDecorationAttachmentCell>(layout(d.source));
        const auto& cell = *holder;
        const QSizeF body = cell.body().size();
        // An underline needs a flat 2 points. Accents and overlines take 28 % of the body's height
        // but at least 5: a body 10 high gets 5, one 30 high gets 8.4.
        const double room = d.underline ? 2 : std::max(0.28 * body.height(), 5.0);
        // The floor of 2 on the width matters for \hat{}, whose body is empty.
        EXPECT_EQ(cell.cellSize(), QSizeF(std::max(body.width(), 2.0), body.height() + room));
        EXPECT_EQ(cell.drawsOverline(), d.overline);
        EXPECT_EQ(cell.drawsUnderline(), d.underline);
        EXPECT_EQ(cell.decoration().has_value(), d.accent);
    }
    // The loop above just asks whether a mark exists, so the characters themselves are pinned
    // here.
    EXPECT_EQ(onlyCell<MathDecorationAttachmentCell>(layout("\\vec{x}"))->decoration(), u"\u2192");
    EXPECT_EQ(onlyCell<MathDecorationAttachmentCell>(layout("\\widehat{x}"))->decoration(), u"^");

    for (const char* source : {"\\overset{a}{b}", "\\underset{a}{b}"}) {
        SCOPED_TRACE(source);
        const auto holder = onlyCell<MathStackAttachmentCell>(layout(source));
        const auto& cell = *holder;
        const auto& part = cell.over() ? *cell.over() : *cell.under();
        // Comparing the two flags for inequality demands that exactly one of the two parts is
        // present.
        EXPECT_NE(cell.over().has_value(), cell.under().has_value());
        EXPECT_DOUBLE_EQ(part.text().runs()[0].attributes.font.size, 0.68 * s);
        // The wider part sets the width and the heights add up with a gap of 4: a base of 12 by 20
        // with a part of 8 by 14 gives 12 by 38.
        EXPECT_EQ(cell.cellSize(), QSizeF(std::max(cell.base().size().width(), part.size().width()),
                                          cell.base().size().height() + part.size().height() + 4));
    }
}

TEST_F(MathLayoutTest, MatricesMeasureColumnsAndRows) {
    {
        SCOPED_TRACE("no rows");
        const auto holder = onlyCell<MathMatrixAttachmentCell>(layout("\\begin{matrix}\\end{matrix}"));
        const auto& cell = *holder;
        // With no rows just the fixed margins remain, 28 across and 8 down; the same two numbers
        // return in the sums for the filled matrix below.
        EXPECT_EQ(cell.cellSize(), QSizeF(28, 8));
    }
    // The second row is one entry short, so the second column's width has to come from the first
    // row alone.
    const auto holder = onlyCell<MathMatrixAttachmentCell>(layout("\\begin{pmatrix}a & bb \\\\ c\\end{pmatrix}"));
    const auto& cell = *holder;
    ASSERT_EQ(cell.rows().size(), 2u);
    ASSERT_EQ(cell.rows()[1].size(), 1u) << "the short row keeps its length";
    const auto& r = cell.rows();
    EXPECT_DOUBLE_EQ(r[0][0].text().runs()[0].attributes.font.size, 0.88 * s);
    const std::vector<double> widths{std::max(r[0][0].size().width(), r[1][0].size().width()), r[0][1].size().width()};
    const std::vector<double> heights{std::max(r[0][0].size().height(), r[0][1].size().height()),
                                      r[1][0].size().height()};
    EXPECT_EQ(cell.columnWidths(), widths);
    EXPECT_EQ(cell.rowHeights(), heights);
    // Two columns have one gap of 16 besides the margin of 28: widths of 20 and 30 give 94. Down
    // the rows it is one gap of 8 and the margin of 8.
    EXPECT_NEAR(cell.cellSize().width(), widths[0] + widths[1] + 16 + 28, 1e-9);
    EXPECT_NEAR(cell.cellSize().height(), heights[0] + heights[1] + 8 + 8, 1e-9);
    // The parentheses use the full size s, not the 0.88 of the entries.
    EXPECT_EQ(cell.delimiterFont(), theme.displayFont(s, VeltoFontWeight::regular));
}

// The fraction check repeats the gap of 8 and the factor 1.05 from the unscaled case; only the
// measured parts may grow.
TEST_F(MathLayoutTest, TextScaleDoublesFontsButNotOffsetsKernsOrGaps) {
    const VeltoTheme doubled = VeltoTheme::named(defaultVeltoThemeName, 2, false);
    const auto one = itemsOf(layout("x_i^2"));
    const auto two = itemsOf(layout("x_i^2", true, &doubled), 2);
    ASSERT_EQ(one.size(), two.size());
    for (std::size_t i = 0; i < one.size(); ++i) EXPECT_TRUE(near(one[i], two[i])) << two[i];
    const auto holder = onlyCell<FractionAttachmentCell>(layout("\\frac{a}{b}", true, &doubled));
    const auto& cell = *holder;
    EXPECT_NEAR(cell.cellSize().width(),
                (std::max(cell.numerator().size().width(), cell.denominator().size().width()) + 8) * 1.05, 1e-9);
}

TEST_F(MathLayoutTest, RunsPreferTheMathFaceForMissingSymbols) {
    const auto stix = VeltoFontResolver::resolve(theme.typography.mathName, s);
    // Stops the test before stix is dereferenced below.
    ASSERT_TRUE(stix);
    const auto line = layout("\\oint x");
    for (const auto& run : line.runs()) EXPECT_EQ(run.attributes.preferredFallback, stix->face);
    const VeltoFont display = theme.displayFont(1.28 * s, VeltoFontWeight::regular);
    // A precondition of the test: if the display face had this glyph, no fallback would take place
    // and the family check at the end would prove nothing about it.
    ASSERT_FALSE(VeltoShapingFaces::face(display.face).hasGlyph(0x222E)) << "the display face lacks ∮";
    testing::RecordingPainter painter;
    VeltoTextLine(line).draw(painter, QPointF(0, 40));
    ASSERT_FALSE(painter.glyphs.empty());
    EXPECT_EQ(painter.glyphs[0].family, "STIX Math");
}

TEST_F(MathLayoutTest, RefusedVisitsGiveEmptyTexts) {
    // Parsed once and shared by the first two blocks, so the limited and the unlimited layout work
    // on the same tree.
    const MathNode formula = parsed("a+b+\\frac{c}{d}");
    {
        SCOPED_TRACE("the first visit refused");
        // A budget of 10 is below the 128 a row costs at the least, so the row itself is refused.
        // That visit still counts, hence visits() is 1.
        MathLayoutWork work(RichContentWorkGuard(0, 10, std::chrono::seconds(100), {}));
        EXPECT_TRUE(MathTypesetter::layout(formula, theme, s, true, work).text().empty());
        EXPECT_EQ(work.visits(), 1);
        EXPECT_TRUE(work.stopped());
    }
    {
        SCOPED_TRACE("a later visit refused");
        // The row (128 + 8 per child) and two symbols of one byte (144 each) fit; the third symbol does not.
        MathLayoutWork free = freeWork();
        const auto whole = MathTypesetter::layout(formula, theme, s, true, free);
        // Taken from the parsed row instead of a fixed count: five items would cost 128 + 40 =
        // 168, making the budget 168 + 288 = 456, while a third symbol would need 600.
        const int64_t row = 128 + 8 * static_cast<int64_t>(formula.as<MathNode::Row>()->items.size());
        MathLayoutWork work(RichContentWorkGuard(0, row + 2 * 144, std::chrono::seconds(100), {}));
        const auto partial = MathTypesetter::layout(formula, theme, s, true, work);
        EXPECT_EQ(partial.text(), u"a+");
        EXPECT_TRUE(work.stopped());
        // The four are the row, "a", "+" and the refused "b".
        EXPECT_EQ(work.visits(), 4) << "visits after the refusal are not counted";
        EXPECT_GT(whole.text().size(), partial.text().size());
    }
    {
        SCOPED_TRACE("a cancellation seen on the 64th visit");
        int asked = 0;
        // The callback cancels the first time it is asked, so `asked` staying at 1 after 64 visits
        // shows that the guard does not poll it on each visit and stops asking once refused.
        MathLayoutWork work(RichContentWorkGuard(0, 1 << 30, std::chrono::seconds(100), [&asked] {
            ++asked;
            return true;
        }));
        std::string many;
        // A hundred symbols take the row well past its 64th visit, so the layout is cut short by
        // the cancellation and not by running out of input.
        for (int i = 0; i < 100; ++i) many += "a";
        const auto line = MathTypesetter::layout(parsed(many), theme, s, true, work);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(work.visits(), 64);
        EXPECT_EQ(line.text().size(), 62u) << "the row's visit and 62 symbols before the 64th";
    }
}

} // namespace
} // namespace velto
