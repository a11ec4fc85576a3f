/*
 * Checks what the canvas paints, at three levels: paint calls captured by a recording device,
 * pixels of images drawn off screen, and the geometry and concealed ranges that drawing relies on.
 * Expected positions are rebuilt from the layout result, whose values are in 1/65536 of a point,
 * plus the canvas's top margin and column inset. Recorded shapes are told apart by their theme
 * colour, so a bar, a code surface or a rule is found by its fill or stroke. The last tests
 * compare drawings after edits with fresh or whole repaints, pixel by pixel.
 */
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "desktop/text/VeltoMacChrome.hpp"
#include "desktop/tests/canvas/CanvasTestSupport.hpp"
#include "desktop/tests/canvas/RecordingPaintDevice.hpp"
#include "desktop/theme/VeltoColor.hpp"
#include "editor/layout/EditorLayout.hpp"

namespace velto::testing {
namespace {

using Element = RecordingPaintDevice::Element;
using Mode = VeltoMacCanvasView::Mode;

class CanvasDrawingTest : public CanvasTest {
protected:
    CanvasServices services;

    // Draws the dirty rectangle into a recording device and returns the calls it saw. The painter
    // is ended first, so the list is complete when it is copied out.
    static std::vector<Element> record(VeltoMacCanvasView& canvas, QRectF dirty) {
        RecordingPaintDevice device;
        QPainter painter(&device);
        canvas.draw(painter, dirty);
        painter.end();
        return device.elements;
    }
    // Far taller than the short documents recorded with it, so nothing in them is culled for lying
    // outside the dirty rectangle.
    static QRectF everything() { return {0, 0, 1200, 100000}; }
    // Matches the exact colour, alpha included, and considers paths only, so text painted in the
    // same colour is not counted.
    static std::vector<Element> filledWith(const std::vector<Element>& elements, const QColor& color) {
        std::vector<Element> found;
        for (const auto& element : elements)
            if (element.kind == Element::Kind::path && element.filled() && element.brush.color() == color)
                found.push_back(element);
        return found;
    }
    static std::vector<Element> strokedWith(const std::vector<Element>& elements, const QColor& color) {
        std::vector<Element> found;
        for (const auto& element : elements)
            if (element.kind == Element::Kind::path && element.stroked() && element.pen.color() == color)
                found.push_back(element);
        return found;
    }
    static std::size_t texts(const std::vector<Element>& elements) {
        return std::count_if(elements.begin(), elements.end(),
                             [](const Element& element) { return element.kind == Element::Kind::text; });
    }
};

TEST_F(CanvasDrawingTest, RendersAVariedDocumentToAnImage) {
    CanvasWindow view(services, {760, 900});
    view.open("---\ntitle: Demo\n---\n\n# Heading one\n\nSome *emphasis*, **bold**, `code` and a [link](https://x.org).\n\n"
              "> A quoted line\n\n> [!WARNING] Read Me\n> Careful here.\n\n- bullet\n  - nested\n1. first\n7. seventh\n"
              "- [ ] open task\n- [x] done task\n\n```\nlet x = 1;\n```\n\n| A | B |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n\n"
              "---\n\n<div>\n\n</div>\n\n<pre>\nraw\n\n</pre>\n\nAfter the block.\n");
    QImage image(760, 900, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    view.canvas->draw(painter, QRectF(0, 0, 760, 900));
    painter.end();
    // Set the variable to a file path to keep the picture for a look by eye; the test's verdict
    // does not depend on it.
    if (const char* path = std::getenv("VELTO_CANVAS_PNG")) image.save(path);
    view.canvas->setMode(Mode::sourceCode);
    QImage source(760, 900, QImage::Format_ARGB32_Premultiplied);
    QPainter sourcePainter(&source);
    view.canvas->draw(sourcePainter, QRectF(0, 0, 760, 900));
    sourcePainter.end();
    if (const char* path = std::getenv("VELTO_CANVAS_SOURCE_PNG")) source.save(path);
    // The same text in the same size must look different once its source is shown, which proves
    // that the mode change reached the drawing.
    EXPECT_NE(source, image);
    const QColor background = VeltoColors::qColor(view.canvas->themeDefinition().background);
    // A pixel in the corner margin, where no text or decoration stands.
    EXPECT_EQ(image.pixelColor(2, 2).rgb(), background.rgb());
    EXPECT_TRUE(view.canvas->hasReportedFirstPaint());
}


TEST_F(CanvasDrawingTest, WithoutAnEditPathOnlyTheBackgroundIsDrawn) {
    CanvasWindow view(services);
    // No document has been opened, so the canvas has no edit path; the one element expected is the
    // dirty rectangle filled with the theme's background.
    const auto elements = record(*view.canvas, QRectF(0, 0, 300, 200));
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].rect, QRectF(0, 0, 300, 200));
    EXPECT_EQ(elements[0].brush.color(), VeltoColors::qColor(view.canvas->themeDefinition().background));
    // A bare background must not count as the first paint, which the varied document above does
    // report.
    EXPECT_FALSE(view.canvas->hasReportedFirstPaint());
}

TEST_F(CanvasDrawingTest, ViewAndRenderedModesDrawAlikeAndSourceModeDrawsNoDecorations) {
    const std::string text = "# Title\n\n> quote\n\n- [ ] task\n- item\n\n```\ncode\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n";
    CanvasWindow view(services);
    view.open(text, Mode::view);
    const auto viewed = record(*view.canvas, everything());
    view.canvas->setMode(Mode::rendered);
    const auto rendered = record(*view.canvas, everything());
    // Asserted first, because the loop below indexes both lists together.
    ASSERT_EQ(viewed.size(), rendered.size());
    // Compares where things are drawn and not their colours.
    for (std::size_t i = 0; i < viewed.size(); ++i) EXPECT_EQ(viewed[i].deviceRect(), rendered[i].deviceRect()) << i;

    view.canvas->setMode(Mode::sourceCode);
    const auto source = record(*view.canvas, everything());
    const auto theme = view.canvas->themeDefinition();
    // Each of these colours marks one kind of decoration: quote bars, code surfaces, rules and
    // table lines, and task boxes. The text above holds an example of each, so an empty result is
    // not just an absent construct.
    EXPECT_TRUE(filledWith(source, VeltoColors::qColor(theme.quoteAccent)).empty());
    EXPECT_TRUE(filledWith(source, VeltoColors::qColor(theme.codeBackground)).empty());
    EXPECT_TRUE(strokedWith(source, VeltoColors::qColor(theme.hairline)).empty());
    EXPECT_TRUE(strokedWith(source, VeltoColors::qColor(theme.blueAccent)).empty());
    // Guards the four checks above against passing because nothing was drawn.
    EXPECT_GT(texts(source), 0u);
}

TEST_F(CanvasDrawingTest, QuoteBarsReachThePaddingAndCalloutBarsTakeTheirKindsColour) {
    CanvasWindow view(services);
    view.open("> quoted\n\n> [!WARNING]\n> careful\n");
    const auto elements = record(*view.canvas, everything());
    const auto theme = view.canvas->themeDefinition();
    const auto quote = filledWith(elements, VeltoColors::qColor(theme.quoteAccent));
    const auto callout = filledWith(elements, VeltoColors::qColor(theme.warmAccent));
    ASSERT_EQ(quote.size(), 1u);
    ASSERT_EQ(callout.size(), 1u);
    const auto& lines = view.canvas->layoutResultForTesting()->lines;
    const double top = view.canvas->topMargin();
    // Layout lengths are fixed-point with 65536 units to the point, so 98304 would be 1.5 points.
    // They are divided before being added to the margins, which are already in points.
    const double pad = EditorLayout::quotePadding(view.canvas->metrics(), theme.rhythm) / 65536.0;
    // The bar starts above its first line by the quote's padding instead of at the line's own top.
    EXPECT_DOUBLE_EQ(quote[0].rect.top(), top + lines.front().y / 65536.0 - pad);
    EXPECT_DOUBLE_EQ(quote[0].rect.width(), theme.rhythm.quoteBarWidth);
    EXPECT_DOUBLE_EQ(quote[0].rect.left(), view.canvas->columnLeadingInset() + theme.rhythm.quoteBarInset);
    const auto careful = std::find_if(lines.begin(), lines.end(), [](const auto& line) {
        return line.sourceRange.lowerBound <= 25 && 25 < line.sourceRange.upperBound; // "careful"
    });
    ASSERT_NE(careful, lines.end());
    // At the lower end the callout's bar stops with its last line and adds no padding.
    EXPECT_DOUBLE_EQ(callout[0].rect.bottom(), top + (careful->y + careful->height) / 65536.0);
}

// However deep a list or quote nests, its text, badges and bars stay inside
// the column, and a quote's bar stays before its text.
TEST_F(CanvasDrawingTest, DeepNestingStaysInsideTheColumn) {
    std::string list;
    std::string quote;
    for (int level = 1; level <= 64; ++level) {
        // Two more spaces per level, so each item nests in the one before it: level 3 is indented
        // by 4 spaces.
        list += std::string(2 * (level - 1), ' ') + "- level " + std::to_string(level) + "\n";
        quote += std::string(level, '>') + " level " + std::to_string(level) + "\n" + std::string(level, '>') + "\n";
    }
    for (const std::string& text : {list, quote}) {
        // Tall enough for the many lines of 64 levels, so that the layout and the drawing reach
        // the deepest ones.
        CanvasWindow view(services, {800, 20000});
        view.open(text);
        VeltoMacCanvasView& canvas = *view.canvas;
        const double left = canvas.columnLeadingInset();
        const double right = left + canvas.columnWidth();
        const EditorDisplayLine* deepest = nullptr;
        std::size_t textLines = 0;
        for (const EditorDisplayLine& line : canvas.layoutResultForTesting()->lines) {
            // Lines that stand for no source text have nothing to keep inside the column, and they
            // are left out of the count used below.
            if (line.sourceRange.isEmpty()) continue;
            ++textLines;
            const double x = canvas.originX(line);
            const double width = line.width / 65536.0;
            EXPECT_GE(x, left) << line.sourceRange.lowerBound;
            // Half a point of slack on the right for rounding; the left bound is exact.
            EXPECT_LE(x + width, right + 0.5) << line.sourceRange.lowerBound;
            if (!deepest || line.indentDepth > deepest->indentDepth) deepest = &line;
        }
        ASSERT_TRUE(deepest);
        // Makes sure that the sample really nests deep; a parser that flattened it would make the
        // bounds above trivial.
        EXPECT_GE(deepest->indentDepth, 40); // well past where the indent is held
        const auto theme = canvas.themeDefinition();
        const auto elements = record(canvas, everything());
        std::size_t drawn = 0;
        for (const auto& element : elements) {
            if (element.kind != Element::Kind::text) continue;
            // A text's point is recorded in the painter's coordinates of that moment, so the
            // recorded transform is applied before comparing it with the window.
            const double x = element.transform.map(element.point).x();
            EXPECT_GE(x, 0);
            EXPECT_LT(x, right);
            ++drawn;
        }
        // At least one text per line with source; badges add more, hence no equality.
        EXPECT_GE(drawn, textLines);
        const auto bars = filledWith(elements, VeltoColors::qColor(theme.quoteAccent));
        // Compared with the deepest line's text, since that is where an indent held back would let
        // a bar run into the glyphs.
        for (const auto& bar : bars) EXPECT_LT(bar.rect.right(), canvas.originX(*deepest));
    }
}

// Wherever a quote or callout stands, in a list item too, its bar is drawn in
// the indent step before its text and never over the first glyph.
TEST_F(CanvasDrawingTest, QuoteAndCalloutBarsStandInTheStepBeforeTheirText) {
    struct Case {
        const char* name;
        std::string text;
        std::string needle; // the first word of the line under test
        bool callout;
    };
    const std::vector<Case> cases{
        {"top-level quote", "> quoted\n", "quoted", false},
        {"top-level callout", "> [!TIP] Title\n> body\n", "body", true},
        {"nested quotes", "> outer\n>\n> > quoted\n", "quoted", false},
        {"quote in a list item", "- item\n\n  > quoted\n", "quoted", false},
        {"callout in a list item", "- item\n\n  > [!TIP] Title\n  > body\n", "body", true},
        {"quote in a nested list", "- item\n  - inner\n\n    > quoted\n", "quoted", false},
        {"nested quotes in a list item", "- item\n\n  > outer\n  >\n  > > quoted\n", "quoted", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        CanvasWindow view(services, {800, 400});
        view.open(test.text);
        VeltoMacCanvasView& canvas = *view.canvas;
        const auto theme = canvas.themeDefinition();
        // The callout cases are all tips, so one kind's colour is enough to look for.
        const QColor color = test.callout ? canvas.calloutColor(CalloutKind::tip) : VeltoColors::qColor(theme.quoteAccent);
        const uint64_t start = test.text.find(test.needle);
        const auto& lines = canvas.layoutResultForTesting()->lines;
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const EditorDisplayLine& candidate) {
            return candidate.sourceRange.lowerBound <= start && start < candidate.sourceRange.upperBound;
        });
        ASSERT_NE(line, lines.end());
        const auto caret = canvas.caretRect(start);
        ASSERT_TRUE(caret);
        // The caret in front of the first glyph gives the x at which the text begins, whatever
        // indent the layout chose.
        const double glyphX = caret->left();

        // Works on pixels and not on recorded shapes, so it sees what is left after everything has
        // been painted, with the bar and the glyphs together.
        QImage image(800, 400, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        canvas.draw(painter, QRectF(0, 0, 800, 400));
        painter.end();
        const auto isBar = [&](QColor pixel) {
            // A few levels of tolerance per channel, so a bar pixel still matches when its colour
            // is slightly off after rounding.
            return std::abs(pixel.red() - color.red()) <= 6 && std::abs(pixel.green() - color.green()) <= 6 &&
                   std::abs(pixel.blue() - color.blue()) <= 6;
        };
        // The bar pixels of the line's rows from one step before the text on
        // (an enclosing quote's bar stands further left).
        const int top = static_cast<int>(std::ceil(canvas.topMargin() + line->y / 65536.0));
        // The top is rounded up and the bottom down, so only rows that lie wholly within the line
        // are scanned.
        const int bottom = static_cast<int>(canvas.topMargin() + (line->y + line->height) / 65536.0);
        const int from = std::max(0, static_cast<int>(std::floor(glyphX - theme.rhythm.indentStep)));
        int leftmost = image.width();
        // Stays -1 when no bar pixel is met, which the assertion after the loop turns into a clear
        // message.
        int rightmost = -1;
        for (int y = top; y < bottom; ++y)
            for (int x = from; x < image.width(); ++x)
                if (isBar(image.pixelColor(x, y))) {
                    leftmost = std::min(leftmost, x);
                    rightmost = std::max(rightmost, x);
                }
        ASSERT_GE(rightmost, 0) << "no bar within one step before the text at " << glyphX;
        // Pixel x covers x to x + 1, so its right edge is what must not pass the text. The scan
        // runs on to the image's edge, so a bar over the glyphs would be caught here.
        EXPECT_LE(rightmost + 1, glyphX);
        EXPECT_GE(leftmost, glyphX - theme.rhythm.indentStep);
    }
}

TEST_F(CanvasDrawingTest, CodeSurfaceKeepsFortyPointsInANarrowWindow) {
    CanvasWindow view(services, {150, 400});
    // Four list levels in a window 150 wide leave little room for the fence, so the surface's
    // width is decided by its minimum.
    view.open("- a\n  - b\n    - c\n      - d\n        ```\n        code\n        ```\n");
    const auto theme = view.canvas->themeDefinition();
    const auto surfaces = filledWith(record(*view.canvas, everything()), VeltoColors::qColor(theme.codeBackground));
    ASSERT_EQ(surfaces.size(), 1u);
    EXPECT_GE(surfaces[0].rect.width(), 40);
}

TEST_F(CanvasDrawingTest, HeadingRulesAreCulledWithTwoPointsOfTolerance) {
    CanvasWindow view(services);
    view.open("# Title\n\ntext\n");
    const auto& rules = view.canvas->layoutResultForTesting()->headingRules;
    ASSERT_EQ(rules.size(), 1u);
    const auto theme = view.canvas->themeDefinition();
    // The rule stands a theme-given offset below the heading line's bottom, which is why its y has
    // to be rebuilt here and not read from the layout alone.
    const double y = view.canvas->topMargin() + rules[0].lineBottom / 65536.0 + theme.rhythm.headingRuleOffset;
    const QColor hairline = VeltoColors::qColor(theme.hairline);
    struct Case {
        double dirtyTop;
        std::size_t rules;
    };
    // With the dirty rectangle starting 1 point below the rule it is still drawn, and at 3 points
    // it is dropped; the tolerance of 2 lies between.
    for (const Case& c : {Case{y + 1, 1}, Case{y + 3, 0}}) {
        const auto found = strokedWith(record(*view.canvas, QRectF(0, c.dirtyTop, 800, 50)), hairline);
        EXPECT_EQ(found.size(), c.rules) << c.dirtyTop - y;
    }
}

TEST_F(CanvasDrawingTest, TableBandsAlternateBetweenHeaderZebraAndNone) {
    CanvasWindow view(services);
    view.open("| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n| 5 | 6 |\n");
    const auto& tables = view.canvas->layoutResultForTesting()->tables;
    ASSERT_EQ(tables.size(), 1u);
    // Four rows have three rules between them; the offsets are measured from the table's top.
    ASSERT_EQ(tables[0].rowRules.size(), 3u);
    const auto theme = view.canvas->themeDefinition();
    const auto elements = record(*view.canvas, everything());
    // Band colours carry an alpha, and the filter compares alpha too, so they are built from the
    // theme's values just as needed for an exact match.
    const auto header = filledWith(elements, VeltoColors::qColor(VeltoColors::color(theme.blueAccent, theme.rhythm.tableHeaderBandAlpha)));
    const auto zebra = filledWith(elements, QColor::fromRgbF(1, 1, 1, static_cast<float>(theme.rhythm.tableZebraAlpha)));
    const double top = view.canvas->topMargin() + tables[0].y / 65536.0;
    ASSERT_EQ(header.size(), 1u);
    EXPECT_DOUBLE_EQ(header[0].rect.bottom(), top + tables[0].rowRules[0] / 65536.0);
    ASSERT_EQ(zebra.size(), 1u);
    // The band lies between the second and the third rule, which is the second body row, "3 | 4".
    // The first and third body rows have no band.
    EXPECT_DOUBLE_EQ(zebra[0].rect.top(), top + tables[0].rowRules[1] / 65536.0);
    EXPECT_DOUBLE_EQ(zebra[0].rect.bottom(), top + tables[0].rowRules[2] / 65536.0);
    // Outline, one column rule and three row rules.
    EXPECT_EQ(strokedWith(elements, VeltoColors::qColor(theme.hairline)).size(), 5u);
}

TEST_F(CanvasDrawingTest, FrontMatterRuleIsDashedFourOnThreeOff) {
    CanvasWindow view(services);
    view.open("---\ntitle: x\n---\n\ntext\n");
    const QColor hairline = VeltoColors::qColor(view.canvas->themeDefinition().hairline);
    const auto rules = strokedWith(record(*view.canvas, everything()), hairline);
    ASSERT_EQ(rules.size(), 1u);
    // Qt counts dash lengths in pen widths, so 4 on and 3 off scale with the pen.
    EXPECT_EQ(rules[0].pen.dashPattern(), (QList<qreal>{4, 3}));
    // Opens plain text in the same window, to show that the rule goes with the front matter and
    // does not linger from the former document.
    view.open("text only\n");
    EXPECT_TRUE(strokedWith(record(*view.canvas, everything()), hairline).empty());
}

TEST_F(CanvasDrawingTest, SelectionIsFilledInEveryLineItSpans) {
    CanvasWindow view(services);
    view.open("first line\n\nsecond line\n\nthird line\n");
    // Starts at 2 in the first line and ends at 28, three letters into the third, which begins at
    // 25.
    view.document->editPath().moveSelection(EditorSelection(2, 28));
    const QColor selection = VeltoColors::qColor(view.canvas->themeDefinition().selection);
    const auto fills = filledWith(record(*view.canvas, everything()), selection);
    // Three lines of text and two blank ones are crossed, yet only three fills are made: the blank
    // lines add none.
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_LT(fills[0].rect.top(), fills[1].rect.top());
    EXPECT_GT(fills[0].rect.left(), fills[1].rect.left()); // starts inside the first line
    EXPECT_TRUE(view.canvas->selectionRectForTesting({0, 5}));
    // A single rectangle cannot describe a selection over several lines, so the result is empty in
    // that case.
    EXPECT_FALSE(view.canvas->selectionRectForTesting({2, 15})); // across two lines
}

TEST_F(CanvasDrawingTest, ThematicBreakDrawsItsRuleAndNoText) {
    CanvasWindow view(services);
    view.open("***\n");
    const auto elements = record(*view.canvas, everything());
    const auto rules = strokedWith(elements, VeltoColors::qColor(view.canvas->themeDefinition().hairline));
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].rect.left(), view.canvas->columnLeadingInset());
    // The three asterisks are the block's whole source; they are replaced by the rule and not
    // drawn beside it.
    EXPECT_EQ(texts(elements), 0u);
}

TEST_F(CanvasDrawingTest, WavesAreRedForSpellingBlueForGrammarAndNoneWhenEmpty) {
    CanvasWindow view(services);
    view.open("Helo wrold there\n");
    // Puts the marks in directly, so the test needs no spelling checker. The third is empty, at
    // 11, and must give neither a wave nor geometry.
    view.canvas->textCheckingMarksForTesting = std::vector<VeltoMacTextCheckingMark>{
        {{0, 4}, VeltoMacTextCheckingMarkKind::spelling},
        {{5, 10}, VeltoMacTextCheckingMarkKind::grammar},
        {{11, 11}, VeltoMacTextCheckingMarkKind::spelling}};
    const auto elements = record(*view.canvas, everything());
    const auto red = strokedWith(elements, VeltoMacChrome::spellingWaveColor);
    const auto blue = strokedWith(elements, VeltoMacChrome::grammarWaveColor);
    ASSERT_EQ(red.size(), 1u);
    ASSERT_EQ(blue.size(), 1u);
    const auto geometry = view.canvas->textCheckingWaveGeometryForTesting({{0, 4}, VeltoMacTextCheckingMarkKind::spelling});
    ASSERT_TRUE(geometry);
    EXPECT_NEAR(red[0].rect.left(), geometry->rect.left(), 1e-9);
    // The wave swings around its centre line, so its height is compared with a small tolerance
    // while its left edge must agree exactly but for rounding.
    EXPECT_NEAR(red[0].rect.center().y(), geometry->rect.center().y(), 0.61);
    // The underline position is subtracted and y grows downwards, so a negative position puts the
    // wave below the baseline.
    EXPECT_DOUBLE_EQ(geometry->rect.top(), geometry->baseline - geometry->underlinePosition);
    EXPECT_FALSE(view.canvas->textCheckingWaveGeometryForTesting({{11, 11}, VeltoMacTextCheckingMarkKind::spelling}));
}

TEST_F(CanvasDrawingTest, ASuperscriptMarkFollowsItsRunsBaselineOffset) {
    CanvasWindow view(services);
    view.open("x<sup>sup</sup> y\n");
    const auto plain = view.canvas->textCheckingWaveGeometryForTesting({{0, 1}, VeltoMacTextCheckingMarkKind::spelling});
    // The tag takes bytes 1 to 5, so 6 to 9 is the text "sup" alone.
    const auto raised = view.canvas->textCheckingWaveGeometryForTesting({{6, 9}, VeltoMacTextCheckingMarkKind::spelling});
    ASSERT_TRUE(plain && raised);
    // A smaller y is higher up: the wave follows the raised glyphs, while the line's bottom is
    // shared by both marks.
    EXPECT_LT(raised->baseline, plain->baseline);
    EXPECT_DOUBLE_EQ(raised->lineBottom, plain->lineBottom);
}

TEST_F(CanvasDrawingTest, ConcealmentFollowsTheMode) {
    CanvasWindow view(services);
    view.open("some **bold** text\n", Mode::rendered);
    EXPECT_FALSE(view.canvas->concealedRanges().empty());
    // The strong construct covers 5 to 13, and this typing range overlaps it, which is enough for
    // both of its markers to show.
    view.document->editPath().beginInputting({5, 12});
    EXPECT_TRUE(view.canvas->concealedRanges().empty()); // the construct being typed shows its markup
    // View mode hides markup again, and source-code mode hides none, so concealment depends on the
    // mode as well as on typing.
    view.canvas->setMode(Mode::view);
    EXPECT_FALSE(view.canvas->concealedRanges().empty());
    view.canvas->setMode(Mode::sourceCode);
    EXPECT_TRUE(view.canvas->concealedRanges().empty());
}

// An unresolved reference shows as written; only the quote markers of its
// lines stay hidden.
TEST_F(CanvasDrawingTest, AnUnresolvedReferenceInAQuoteKeepsItsBrackets) {
    for (const Mode mode : {Mode::rendered, Mode::view}) {
        CanvasWindow view(services);
        view.open("> [zz\n> b][]\n", mode);
        // The text's second line starts at 6, so the two ranges are exactly the "> " at the start
        // of each line. The brackets at 2 and at 9 to 11 are not in them.
        EXPECT_EQ(view.canvas->concealedRanges(), (std::vector<ByteRange>{{0, 2}, {6, 8}}));
        services.scheduler().advance(1); // reference discovery has looked through the document
        // Lets queued work run, so the second check sees the canvas after the discovery has had
        // its say; the ranges must come out the same.
        QCoreApplication::processEvents();
        EXPECT_EQ(view.canvas->concealedRanges(), (std::vector<ByteRange>{{0, 2}, {6, 8}}));
        // The line drawn runs from the opening bracket to the closing ones.
        ASSERT_TRUE(view.canvas->layoutResultForTesting());
        // One display line spans the source line feed at 5, since both source lines belong to the
        // same paragraph.
        EXPECT_EQ(view.canvas->layoutResultForTesting()->lines.front().sourceRange, (ByteRange{2, 12}));
    }
}

TEST_F(CanvasDrawingTest, ConcealedRangesNeverOutliveAnEditOrASelectionChange) {
    CanvasWindow view(services);
    view.open("some **bold** text\n", Mode::rendered);
    auto& canvas = *view.canvas;
    using Ranges = std::vector<ByteRange>;
    EXPECT_EQ(canvas.concealedRanges(), (Ranges{{5, 7}, {11, 13}}));
    // Offset 6 is between the two opening asterisks, where no caret can be seen. Going forward it
    // moves to the range's end, 7.
    EXPECT_EQ(canvas.adjustedCaretOffset(6, true), 7u);

    // An edit moves the markup: the old ranges would leave 8 where it is.
    canvas.moveSelection(EditorSelection::caret(0));
    // Two bytes at the start move both ranges by 2: 5 to 7 becomes 7 to 9, and 11 to 13 becomes 13
    // to 15.
    canvas.insertLiteralText("ab", UndoCoalescingClass::typing);
    ASSERT_EQ(view.document->text(), "absome **bold** text\n");
    EXPECT_EQ(canvas.concealedRanges(), (Ranges{{7, 9}, {13, 15}}));
    EXPECT_EQ(canvas.adjustedCaretOffset(8, true), 9u);

    // Typing over the construct shows its markup; moving away hides it again.
    canvas.moveSelection(EditorSelection::caret(10));
    view.document->editPath().beginInputting({7, 15});
    EXPECT_EQ(canvas.concealedRanges(), Ranges{});
    EXPECT_EQ(canvas.adjustedCaretOffset(8, true), 8u);
    canvas.moveSelection(EditorSelection::caret(0));
    EXPECT_EQ(canvas.concealedRanges(), (Ranges{{7, 9}, {13, 15}}));
    // Going backward the caret goes to the start of the closing marker's range, so 14 becomes 13,
    // where forward would give 15.
    EXPECT_EQ(canvas.adjustedCaretOffset(14, false), 13u);

    // An empty list item being typed hides its prefix until the caret leaves it.
    view.open("foo\n- ", Mode::rendered); // a setext underline to the parser
    EXPECT_FALSE(canvas.activeEmptyListPlaceholder());
    // The baseline for both later checks: the ranges must differ from it while the placeholder is
    // active and return to it once the caret has left.
    const Ranges before = canvas.concealedRanges();
    view.document->editPath().moveSelection(EditorSelection::caret(6));
    // The typing range covers "- " at 4 to 6, the prefix of the empty item. The placeholder is
    // looked for after the next parse and layout.
    view.document->editPath().beginInputting({4, 6});
    canvas.reparseAndLayout();
    ASSERT_TRUE(canvas.activeEmptyListPlaceholder());
    EXPECT_NE(canvas.concealedRanges(), before);
    canvas.moveSelection(EditorSelection::caret(0));
    canvas.reparseAndLayout();
    EXPECT_FALSE(canvas.activeEmptyListPlaceholder());
    EXPECT_EQ(canvas.concealedRanges(), before);
}

TEST_F(CanvasDrawingTest, RenderedWidthMeasuresSubstitutionsAsTheirText) {
    CanvasWindow view(services);
    view.open("a &amp; b\n");
    auto& canvas = *view.canvas;
    // An empty range has no width, so nothing is shaped or rounded for it.
    EXPECT_EQ(canvas.renderedWidth({2, 2}, EditorTextStyle::body, {}), 0);
    // Bytes 2 to 7 are the five-byte entity, measured as the single character it stands for and
    // not as its source.
    const double entity = canvas.renderedWidth({2, 7}, EditorTextStyle::body, {});
    const double ampersand = canvas.measurer().width(std::string_view("&"), EditorTextStyle::body, {}) / 65536.0;
    EXPECT_DOUBLE_EQ(entity, ampersand);
}

TEST_F(CanvasDrawingTest, HtmlBlockLinesShowTheSurfaceAndAnEmptyOneTheLabel) {
    CanvasWindow view(services);
    view.open("<pre>\n\n</pre>\n");
    const auto theme = view.canvas->themeDefinition();
    const auto elements = record(*view.canvas, everything());
    const auto surfaces = filledWith(elements, VeltoColors::qColor(theme.codeBackground));
    const auto& lines = view.canvas->layoutResultForTesting()->lines;
    const auto htmlLines = std::count_if(lines.begin(), lines.end(), [](const auto& line) {
        // The whole document is 14 bytes and one HTML block, so this picks out each display line
        // that belongs to it.
        return line.blockRange == ByteRange{0, 14};
    });
    // One surface per line of the block, so the count follows the layout and the blank line in the
    // middle has its surface too.
    EXPECT_EQ(surfaces.size(), static_cast<std::size_t>(htmlLines));
    EXPECT_GE(htmlLines, 3);
    // Muted text is what gives the label away here, so at least one such piece must have been
    // drawn.
    const auto muted = std::count_if(elements.begin(), elements.end(), [&](const Element& element) {
        return element.kind == Element::Kind::text && element.pen.color() == VeltoColors::qColor(theme.mutedText);
    });
    EXPECT_GE(muted, 1);
}

TEST_F(CanvasDrawingTest, BadgesShowBulletsByLevelAndNumbers) {
    // The third value of a marker is its y and the fifth its indent depth; both are handed on to
    // the badge unchanged, as the last two checks show.
    const EditorListMarker markers[] = {
        {{0, 1}, std::nullopt, 0, 10, 0, EditorListMarkerKind::unordered(0)},
        {{0, 1}, std::nullopt, 0, 10, 1, EditorListMarkerKind::unordered(1)},
        {{0, 1}, std::nullopt, 0, 10, 2, EditorListMarkerKind::unordered(2)},
        {{0, 1}, std::nullopt, 0, 10, 3, EditorListMarkerKind::unordered(3)},
        {{0, 1}, std::nullopt, 0, 10, 0, EditorListMarkerKind::ordered(12)},
        {{0, 1}, ByteRange{2, 5}, 65536, 10, 4, EditorListMarkerKind::task(true)},
    };
    using Text = VeltoMacCanvasView::ListBadgeText;
    using Task = VeltoMacCanvasView::ListBadgeTask;
    const auto badges = VeltoMacCanvasView::makeListBadges(markers);
    ASSERT_EQ(badges.size(), 6u);
    // Three bullets in turn, then the first again at level 3. An ordered item shows its number
    // with a full stop.
    const char* expected[] = {"\u2022", "\u25E6", "\u25AA", "\u2022", "12."};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(std::get<Text>(badges[i].kind).text, expected[i]) << i;
    // A task badge carries its state and the source range of its box.
    EXPECT_EQ(badges[5].kind, (VeltoMacCanvasView::ListBadgeKind{Task{true, ByteRange{2, 5}}}));
    EXPECT_EQ(badges[5].y, 65536);
    EXPECT_EQ(badges[5].indentDepth, 4);
}

TEST_F(CanvasDrawingTest, AnOrderedBadgeEndsTheGapBeforeTheItemsIndent) {
    CanvasWindow view(services);
    view.open("7. seventh\n");
    const auto& canvas = *view.canvas;
    QImage image(800, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    view.canvas->draw(painter, QRectF(0, 0, 800, 200));
    painter.end();
    const QRgb background = VeltoColors::qColor(canvas.themeDefinition().background).rgb();
    // The x at which the item's text starts; the scan below looks only left of it, so the text
    // itself is not taken for the badge.
    const double indent = canvas.columnLeadingInset() + VeltoMacCanvasView::indentStep;
    int right = -1;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < static_cast<int>(indent); ++x)
            if (image.pixel(x, y) != background) right = std::max(right, x + 1);
    EXPECT_LE(right, indent - VeltoMacCanvasView::listBadgeGap + 0.5);
    // The ink may end up to 3 points short of the gap, because a glyph need not fill its advance
    // width.
    EXPECT_GE(right, indent - VeltoMacCanvasView::listBadgeGap - 3);
}

TEST_F(CanvasDrawingTest, TaskCheckboxGeometryHitsAndCursor) {
    CanvasWindow view(services);
    view.open("- [ ] open\n- [x] done\n");
    auto& canvas = *view.canvas;
    const auto geometry = canvas.taskCheckboxGeometryForTesting();
    ASSERT_EQ(geometry.size(), 2u);
    const QRectF box = geometry[0].rect;
    EXPECT_DOUBLE_EQ(box.right(), canvas.columnLeadingInset() + VeltoMacCanvasView::indentStep -
                                      VeltoMacCanvasView::listBadgeGap);
    // These figures hold only for a box of 13. A small line or face gives a smaller box, so on
    // such a font they are passed over.
    if (box.width() == 13) {
        EXPECT_DOUBLE_EQ(geometry[0].strokeWidth, 1.5);
        EXPECT_DOUBLE_EQ(geometry[0].cornerRadius, 2.75);
        EXPECT_DOUBLE_EQ(VeltoMacCanvasView::checkboxMarkInset(box), 4.0);
    }
    // The box is centred on the text's own middle.
    EXPECT_DOUBLE_EQ(box.center().y(), geometry[0].textCenterY);
    struct Case {
        QPointF point;
        bool hits;
    };
    // Points outside the box still hit it, within a margin: 3 to the left or below counts, 5 to
    // the left does not.
    for (const Case& c : {Case{box.center(), true}, Case{{box.left() - 3, box.center().y()}, true},
                          Case{{box.left() - 5, box.center().y()}, false},
                          Case{{box.center().x(), box.bottom() + 3}, true}}) {
        EXPECT_EQ(canvas.taskCheckboxBadge(c.point).has_value(), c.hits) << c.point.x() << "," << c.point.y();
        // The cursor must agree with the hit test at each point, so the hand never promises a
        // click that would miss.
        EXPECT_EQ(canvas.taskCheckboxUsesPointingHandForTesting(c.point), c.hits);
    }
    // This lookup goes by height alone; no x is given.
    EXPECT_TRUE(canvas.taskBadge(box.center().y()));

    const auto elements = record(canvas, everything());
    const QColor blue = VeltoColors::qColor(canvas.themeDefinition().blueAccent);
    // Both boxes are outlined in the accent, and only the ticked one adds a mark, which is the
    // single black fill.
    EXPECT_EQ(strokedWith(elements, blue).size(), 2u);
    EXPECT_EQ(filledWith(elements, QColor(Qt::black)).size(), 1u);

    canvas.setMode(Mode::view);
    EXPECT_FALSE(canvas.taskCheckboxUsesPointingHandForTesting(box.center()));
    EXPECT_TRUE(canvas.taskCheckboxBadge(box.center())); // the hit test ignores the mode
    canvas.setMode(Mode::sourceCode);
    EXPECT_TRUE(strokedWith(record(canvas, everything()), blue).empty());
}

// The layout breaks lines for the theme's indent step; badges, bars and text
// must stand at that same step.
TEST_F(CanvasDrawingTest, IndentsUseTheThemesStep) {
    for (const VeltoThemeName theme : {VeltoThemeName::veltoDark, VeltoThemeName::githubLight}) {
        SCOPED_TRACE(rawValue(theme));
        CanvasWindow view(services);
        // The theme is stored in this window's own defaults first, because applying the
        // preferences reads it back from there.
        VeltoMacCanvasPreference::setThemeName(theme, services.store.defaults);
        view.canvas->applyAppearancePreferences();
        view.open("- [ ] open\n    - [ ] nested\n");
        auto& canvas = *view.canvas;
        const double step = canvas.themeDefinition().rhythm.indentStep;
        const auto geometry = canvas.taskCheckboxGeometryForTesting();
        ASSERT_EQ(geometry.size(), 2u);
        // Depth 2 must stand exactly one further theme step to the right: inset + 2 * step - gap.
        for (size_t depth = 1; depth <= 2; ++depth)
            EXPECT_DOUBLE_EQ(geometry[depth - 1].rect.right(),
                             canvas.columnLeadingInset() + step * depth - VeltoMacCanvasView::listBadgeGap);
    }
}

TEST_F(CanvasDrawingTest, CheckboxSideFollowsZoomUnlessTheLineOrFaceIsSmaller) {
    CanvasWindow view(services);
    view.open("- [ ] task\n");
    auto& canvas = *view.canvas;
    // The last argument doubles the size, which the zoom percentage of 200 confirms below.
    canvas.applyPreview(canvas.themeSnapshot(), 15, UINT64_MAX, 2.0);
    const auto geometry = canvas.taskCheckboxGeometryForTesting();
    ASSERT_EQ(geometry.size(), 1u);
    const VeltoFont& body = canvas.measurer().font(EditorTextStyle::body);
    // The descender is subtracted, so for a face that reports it as negative this is the full
    // height of its glyphs.
    const double glyphs = VeltoMacChrome::ascender(body) - VeltoMacChrome::descender(body);
    const auto& badge = canvas.listBadges()[0];
    // At 200 percent the side would be 13 * 200 / 100 = 26, but it is held to the glyph height and
    // to the badge's line height, whichever is least.
    const double expected = std::min(13.0 * canvas.metrics().zoomPercent() / 100.0,
                                     std::min(glyphs, badge.height / 65536.0));
    EXPECT_DOUBLE_EQ(geometry[0].rect.width(), expected);
    EXPECT_EQ(canvas.metrics().zoomPercent(), 200);
    EXPECT_GT(geometry[0].strokeWidth, 1.5);
}

TEST_F(CanvasDrawingTest, PaintEventDrawsTheVisibleRectTranslatedByTheClipOrigin) {
    CanvasWindow view(services, {600, 300});
    view.open(mixedDocument(6000));
    // The scroll is made inside withSettling, and the assertion after it makes sure the clip
    // really is at 400, since the expected image is built for that offset.
    view.canvas->withSettling([&] { view.scrollView->scrollClipTo(QPointF(0, 400)); });
    ASSERT_EQ(view.scrollView->clipOriginY(), 400);
    const QImage painted = view.canvas->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage expected(painted.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&expected);
    // Document y 400 must land on row 0, which is what the canvas's own paint event has to do with
    // the clip origin.
    painter.translate(0, -400);
    view.canvas->draw(painter, QRectF(0, 400, painted.width(), painted.height()));
    painter.end();
    EXPECT_EQ(painted, expected);
    // The attribute tells Qt not to erase the widget before painting, so draw has to cover the
    // whole dirty area itself.
    EXPECT_TRUE(view.canvas->testAttribute(Qt::WA_OpaquePaintEvent));
}

TEST_F(CanvasDrawingTest, EmptyListPlaceholderPrefixIsConcealedAndMerged) {
    CanvasWindow view(services);
    view.open("foo\n- "); // a setext underline to the parser
    view.document->editPath().moveSelection(EditorSelection::caret(6));
    view.document->editPath().beginInputting({4, 6});
    view.canvas->reparseAndLayout();
    const auto& placeholder = view.canvas->activeEmptyListPlaceholder();
    ASSERT_TRUE(placeholder);
    const auto concealed = view.canvas->concealedRanges();
    // Asks for containment and not equality, as the prefix may have been joined with a
    // neighbouring range.
    EXPECT_TRUE(std::any_of(concealed.begin(), concealed.end(), [&](ByteRange range) {
        return range.lowerBound <= placeholder->concealedPrefix.lowerBound &&
               placeholder->concealedPrefix.upperBound <= range.upperBound;
    }));
    // Fails when a range ends before the one ahead of it in the list begins, that is, when the
    // ranges are out of order.
    EXPECT_TRUE(std::is_sorted(concealed.begin(), concealed.end(),
                               [](ByteRange a, ByteRange b) { return a.upperBound < b.lowerBound; }));
}

TEST_F(CanvasDrawingTest, UnresolvedReferenceMarkupStaysVisible) {
    CanvasWindow view(services);
    view.open("see [text][missing] and [ok](https://x.org)\n");
    const auto concealed = view.canvas->concealedRanges();
    // The unresolved reference ends at 19, so a concealed range starting below 20 would belong to
    // it. The working link starts at 24.
    for (const ByteRange& range : concealed) EXPECT_GE(range.lowerBound, 20u) << range.lowerBound;
    // The link's markup must still be hidden, or the loop above would pass with nothing to check.
    EXPECT_FALSE(concealed.empty());
}

TEST_F(CanvasDrawingTest, MouseMovesShowThePointingHandOverTaskBoxesInTheRenderedModeOnly) {
    CanvasWindow view(services);
    view.open("- [ ] task\n\ntext\n");
    auto& canvas = *view.canvas;
    const QRectF box = canvas.taskCheckboxRectsForTesting().at(0);
    auto moveTo = [&](QPointF point) {
        // A move with no button held, sent through the event system so that the canvas's own
        // handler picks the cursor.
        QMouseEvent move(QEvent::MouseMove, point, canvas.mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &move);
        return canvas.cursor().shape();
    };
    EXPECT_EQ(moveTo(box.center()), Qt::PointingHandCursor);
    // 3.5 points left of the box is still within the hit margin, so the hand shows there as well.
    EXPECT_EQ(moveTo(QPointF(box.left() - 3.5, box.center().y())), Qt::PointingHandCursor);
    EXPECT_EQ(moveTo(QPointF(box.right() + 200, box.center().y())), Qt::IBeamCursor);
    canvas.setMode(Mode::view);
    EXPECT_EQ(moveTo(box.center()), Qt::IBeamCursor);
}

// Lines shaped from their text before a keystroke draw as lines shaped afresh.
TEST_F(CanvasDrawingTest, TypingIntoLongLinesDrawsWhatOpeningTheTypedTextDraws) {
    // Draws the same fixed area for both windows, so the two images can be compared directly.
    const auto drawn = [](VeltoMacCanvasView& canvas) {
        QImage image(700, 500, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        canvas.draw(painter, QRectF(0, 0, 700, 500));
        return image;
    };
    // Ligatures, kerning pairs and ordinary words in one sentence of 47 bytes. In the first case
    // the caret, at 47 + 40 = 87, is therefore 40 bytes into a word of 124 letters.
    const std::string words = "An office of waffles, fjords and AVATAR To Wa. ";
    const struct {
        const char* label;
        std::string text;
        uint64_t caret;
        std::vector<std::string> typed; // an empty entry deletes backwards
    } cases[] = {
        {"a word growing in a paragraph", words + "grow" + std::string(120, 'x') + " " + words, words.size() + 40,
         {"x", "x", "f", "f", "i", " ", "", "x"}},
        {"accents, marks and a ligature made", "# Caf\u00E9 title\n\n" + words + "e\u0301t\u00E9 o" + words, 70,
         {"f", "f", "", "\u00E9", "fi"}},
        {"CJK and emoji", words + "\u6F22\u5B57\u304B\u306A " + words + "\U0001F469\u200D\U0001F4BB " + words, 60,
         {"\u5B57", "\U0001F600", "ab", ""}},
        {"a code block with tabs", "```\n\tlet office = 1;\t// " + words + "\n```\n", 20, {"f", "\t", "x", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CanvasServices typedServices;
        CanvasWindow typed(typedServices, {700, 500});
        typed.open(c.text);
        typed.canvas->moveSelection(EditorSelection::caret(c.caret));
        // The result is dropped on purpose: drawing once before typing makes the canvas shape its
        // lines from the old text, which is the state under test.
        drawn(*typed.canvas);
        for (const auto& text : c.typed) {
            if (text.empty()) typed.canvas->doCommand("deleteBackward:");
            else typed.canvas->insertText(text);
            // Runs the work now due before drawing, so each keystroke starts from lines that have
            // been drawn since the last one.
            typedServices.scheduler().runDue();
            drawn(*typed.canvas);
        }
        CanvasServices freshServices;
        CanvasWindow fresh(freshServices, {700, 500});
        fresh.open(typed.document->text());
        const auto caret = static_cast<uint64_t>(typed.canvas->selectedRange().location);
        // The caret is set to match too, because what is concealed, and so what is drawn, can
        // depend on where it stands.
        fresh.canvas->moveSelection(EditorSelection::caret(caret));
        freshServices.scheduler().runDue();
        EXPECT_EQ(drawn(*typed.canvas), drawn(*fresh.canvas));
    }
}

// What Qt shows of the window after each change, painted from the updates
// the canvas asked for, against the same window repainted whole: typing,
// deleting, Return, lines wrapping anew, a paragraph turned heading, code
// recoloured below the edit, caret moves and selections, with the caret
// shown. A letter typed in a paragraph repaints strips, not the viewport.
TEST_F(CanvasDrawingTest, PartialRepaintsAfterEditsShowWhatAWholeRepaintShows) {
    CanvasWindow view(services, {760, 600});
    std::string text = "# Title\n\nA first paragraph of words that runs long enough to wrap in the column at least "
                       "once, with *emphasis* and `code`.\n\n- one item\n- two item\n  - nested\n\n"
                       "> A quote line.\n\n```\nint a = 1;\nint b = 2;\n```\n\n| A | B |\n|---|---|\n| 1 | 2 |\n\n";
    for (int n = 0; n < 8; ++n) text += "Paragraph " + std::to_string(n) + " of plain words.\n\n";
    view.open(text);
    view.activate();
    // Pins the blink at a fixed moment, so the caret is in the same phase in both images of a
    // step.
    view.canvas->setCaretBlinkElapsedForTesting(0.1);
    const auto at = [&](std::string_view needle) {
        // Searches the text as it is when the step runs, so offsets stay right after earlier
        // edits. It gives the first occurrence, and the needle has to be there.
        return static_cast<uint64_t>(view.document->text().find(needle));
    };
    const auto caretAt = [&](uint64_t offset) {
        view.canvas->moveSelection(EditorSelection::caret(offset));
        // Called by hand after the move, since the selection is set on the canvas directly here.
        view.canvas->selectionDidChange();
    };
    const auto type = [&](std::string_view typed) {
        // One call per byte, as separate keystrokes would arrive; the typed strings must therefore
        // be ASCII.
        for (const char c : typed) view.canvas->insertText(std::string(1, c));
    };
    const auto command = [&](const char* selector, int times = 1) {
        for (int n = 0; n < times; ++n) view.canvas->doCommand(selector);
    };
    // The steps run in order on one document, and later ones rely on what earlier ones left:
    // Return is taken back by the next step, and the typed-over selection is the one made just
    // before.
    const struct {
        const char* label;
        std::function<void()> change;
        bool strip; // repaints less than half the viewport (the table in view is laid out again)
    } steps[] = {
        {"the caret placed in a paragraph", [&] { caretAt(at("Paragraph 2") + 9); }, false},
        {"a letter typed there", [&] { type("x"); }, true},
        {"a letter deleted", [&] { command("deleteBackward:"); }, true},
        {"Return", [&] { type("\n"); }, false},
        {"Return taken back", [&] { command("deleteBackward:"); }, false},
        {"words that wrap the line anew",
         [&] { caretAt(at("of plain words.")); type("many more words that make this paragraph wrap "); }, false},
        {"a paragraph made a heading", [&] { caretAt(at("Paragraph 4")); type("# "); }, false},
        {"code recoloured below the edit", [&] { caretAt(at("int a = ") + 8); type("\"x"); }, false},
        {"a letter in a list item", [&] { caretAt(at("two item") + 3); type("s"); }, false},
        {"a letter in a quote", [&] { caretAt(at("quote line") + 5); type("d"); }, false},
        {"a letter in a table cell", [&] { caretAt(at("| 1 |") + 3); type("0"); }, false},
        {"caret moved down", [&] { command("moveDown:", 3); }, false},
        {"a letter after the move", [&] { type("y"); }, false},
        {"a selection made", [&] { command("moveWordRightAndModifySelection:", 2); }, false},
        {"the selection typed over", [&] { type("z"); }, false},
        {"a selection across blocks", [&] { command("moveDownAndModifySelection:", 4); }, false},
        {"the caret collapsed", [&] { command("moveRight:"); }, false},
        {"the caret placed in the last paragraph", [&] { caretAt(at("Paragraph 7") + 9); }, false},
        {"a letter typed there too", [&] { type("q"); }, true},
    };
    // Shows the window once before the loop, so the first step repaints over a finished picture.
    view.shown();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        // Empties the record of painted areas, so the sum below counts this step alone.
        view.canvas->takePaintedRegionForTesting();
        step.change();
        services.scheduler().runDue();
        // Taken before the full update is asked for; it holds what the canvas's own repaint
        // requests made visible.
        const QImage partial = view.shown();
        // The caret shows only while the selection is empty, and this is checked after each step,
        // whether it typed or selected.
        EXPECT_EQ(view.canvas->caretPresentationForTesting()->isVisible,
                  view.canvas->editPath()->selection().isCaret());
        int64_t painted = 0;
        for (const QRect& piece : view.canvas->takePaintedRegionForTesting())
            painted += static_cast<int64_t>(piece.width()) * piece.height();
        if (step.strip) {
            // Less than half the canvas's area, and only for the steps marked as strips; the
            // others may repaint as much as they need.
            EXPECT_LT(painted, view.canvas->width() * view.canvas->height() / 2);
        }
        // Asks for the whole canvas to be painted again, which gives the reference picture for the
        // same state.
        view.canvas->update();
        const QImage whole = view.shown();
        ASSERT_FALSE(whole.isNull());
        // A pixel that differs is one the step changed without asking for its repaint, such as a
        // stale caret or an old line left behind.
        EXPECT_EQ(differingPixels(partial, whole), 0);
    }
}

} // namespace
} // namespace velto::testing
