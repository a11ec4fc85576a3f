/*
 * Paginates short Markdown texts onto a page target that records paint elements instead of showing
 * them, then checks colours, positions and counts of what was painted. Each test hands its text
 * and configuration to one helper, which validates, paginates and returns the recorded pages. The
 * tests then filter a page's elements by kind, pen, brush and device rectangle. Expected colours
 * and distances come mostly from the light theme's definition, so a change to the theme moves the
 * expectations with it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "desktop/tests/export/PDFTestSupport.hpp"
#include "desktop/theme/VeltoColor.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"

namespace velto {
namespace {

using Element = testing::RecordingPaintDevice::Element;

// Owns the recorded pages, so they stay readable after the paginator and the text source, both
// locals of the helper below, are gone.
struct Drawn {
    explicit Drawn(QSizeF size) : target(size) {}
    testing::RecordingPageTarget target;
    int64_t pageCount = 0;
};

// Failures are reported with EXPECT and do not end the calling test. If pagination fails,
// pageCount stays 0 and the target holds whatever pages were recorded up to then. The two null
// arguments leave out the output size query and the cancellation check.
std::unique_ptr<Drawn> drawn(std::string_view text, const VeltoPDFConfiguration& configuration) {
    testing::ensurePDFApplication();
    const auto validated = VeltoPDFValidatedConfiguration::validating(configuration);
    EXPECT_TRUE(validated);
    auto pages = std::make_unique<Drawn>(configuration.pageSize());
    testing::TextSource source(text);
    VeltoMacPDFPaginator paginator(source.source, *validated, pages->target, nullptr, nullptr);
    const auto result = paginator.paginate();
    EXPECT_TRUE(result) << (result ? "" : result.error().printedForm());
    if (result) pages->pageCount = result->pageCount;
    return pages;
}

VeltoPDFConfiguration monochrome() {
    VeltoPDFConfiguration configuration;
    configuration.colorMode = VeltoPDFColorMode::monochrome;
    return configuration;
}

// Compared with == below, so the components must match exactly, the alpha of 0.65 included.
const QColor monochromeHairline = QColor::fromRgbF(0.35f, 0.35f, 0.35f, 0.65f);

// Copies the elements in paint order, so index 0 of the result is the first match painted.
std::vector<Element> matching(const testing::RecordingPaintDevice& page, auto predicate) {
    std::vector<Element> found;
    std::copy_if(page.elements.begin(), page.elements.end(), std::back_inserter(found), predicate);
    return found;
}

bool isText(const Element& element) { return element.kind == Element::Kind::text; }
// The zero height tells a rule from frames and borders stroked in the same colour. The device
// rectangle leaves out the pen's width, otherwise a horizontal line would have a height.
bool isRule(const Element& element) {
    return element.stroked() && element.pen.color() == monochromeHairline && element.deviceRect().height() == 0;
}

TEST(PDFPageDrawingTest, MonochromePagesPrintTextBlackOnWhitePaperWithGreySurfaces) {
    const std::string text = "# Heading\n\nA [link](https://example.com) and `code`.\n\n> quoted\n\n```c\nint x = 1;\n```\n";
    const auto grey = drawn(text, monochrome());
    ASSERT_EQ(grey->target.pages.size(), 1u);
    const auto& page = *grey->target.pages[0];
    const auto texts = matching(page, isText);
    // A lower bound, so the test does not depend on how many runs a line is split into.
    ASSERT_GE(texts.size(), 5u);
    for (const Element& element : texts) EXPECT_EQ(element.pen.color(), QColor(Qt::black));
    const auto& definition = VeltoThemeCatalog::sharedDefinition(VeltoThemeName::veltoLight);
    // The quote bar is the one colour here taken from the theme: monochrome mode turns the text
    // black but leaves the accent, with its own alpha, as it is.
    const QColor quoteBar = VeltoColors::qColor(VeltoColors::color(definition.pdfQuoteAccent, definition.rhythm.pdfQuoteBarAlpha));
    bool surface = false;
    bool bar = false;
    for (const Element& element : page.elements) {
        if (!element.filled()) continue;
        // The default page is 612 points wide, so a fill of that width would be a page background,
        // which only colour mode paints.
        EXPECT_LT(element.deviceRect().width(), 612) << "no page fill";
        surface = surface || element.brush.color() == QColor::fromRgbF(0.94f, 0.94f, 0.94f, 1.0f);
        bar = bar || element.brush.color() == quoteBar;
    }
    EXPECT_TRUE(surface) << "code surface in grey 0.94";
    EXPECT_TRUE(bar) << "quote bars keep the theme colour";
    EXPECT_FALSE(matching(page, [](const Element& e) { return e.stroked() && e.pen.color() == monochromeHairline; }).empty())
        << "code surface borders in grey 0.35";

    // The same text in the default colour mode is the control: at least one run must differ from
    // black, so the black above comes from the mode and not from the theme.
    const auto colour = drawn(text, VeltoPDFConfiguration());
    const auto colourTexts = matching(*colour->target.pages[0], isText);
    EXPECT_TRUE(std::any_of(colourTexts.begin(), colourTexts.end(),
                            [](const Element& element) { return element.pen.color() != QColor(Qt::black); }));
}

TEST(PDFPageDrawingTest, HeadingRulesFollowTheLastLineOfLevelsOneAndTwo) {
    VeltoPDFConfiguration narrow = monochrome();
    // Margins of 18 leave 200 - 36 = 164 points for the text, too narrow for the long heading in
    // the last row.
    narrow.pageSizeOverride = QSizeF(200, 400);
    narrow.margins = VeltoPDFMargins::all(18);
    struct Row {
        const char* text;
        VeltoPDFConfiguration configuration;
        std::size_t rules;
    };
    const Row rows[] = {
        {"# One\n", monochrome(), 1},
        {"## Two\n", monochrome(), 1},
        {"### Three\n", monochrome(), 0},
        {"# A first level heading that wraps\n", narrow, 1},
    };
    for (const Row& row : rows) {
        const auto pages = drawn(row.text, row.configuration);
        const auto& page = *pages->target.pages[0];
        const auto rules = matching(page, isRule);
        ASSERT_EQ(rules.size(), row.rules) << row.text;
        if (rules.empty()) continue;
        double lowestText = 0;
        for (const Element& element : matching(page, isText)) {
            // The recorded point is in the painter's own coordinates; mapping it through the
            // element's transform makes it comparable with device rectangles.
            const double y = element.transform.map(element.point).y();
            // Leaves out the lowest 40 points, where the page number stands: the limit is 752 on a
            // page 792 high and 360 on one 400 high. With the number counted, the lowest text
            // would be the footer and a correct rule would seem to lie above it.
            if (y < row.configuration.pageSize().height() - 40) lowestText = std::max(lowestText, y);
        }
        EXPECT_GT(rules[0].deviceRect().y(), lowestText) << row.text << ": under the last line";
    }
    // Guards the narrow row above: two heading lines and the page number make at least three runs.
    // If the heading stopped wrapping, that row would no longer test the last line of several.
    const auto wrapped = drawn(rows[3].text, narrow);
    EXPECT_GE(matching(*wrapped->target.pages[0], isText).size(), 3u) << "the heading wraps";
}

// A quote's or callout's bar runs beside its own lines: no stub beside the
// blank line after it.
TEST(PDFPageDrawingTest, BarsEndWithTheirContainer) {
    VeltoPDFConfiguration plain = monochrome();
    // Without chrome there is no page number, so the lowest text on the page is the paragraph
    // "After".
    plain.chrome = VeltoPDFPageChrome::none();
    const double barWidth = VeltoThemeCatalog::sharedDefinition(VeltoThemeName::veltoLight).rhythm.calloutBarWidth;
    const std::pair<const char*, const char*> rows[] = {
        {"block quote", "> quoted\n\nAfter\n"},
        {"block quote of two paragraphs", "> one\n>\n> quoted\n\nAfter\n"},
        {"callout", "> [!NOTE]\n> quoted\n\nAfter\n"},
        {"nested quote", "> > quoted\n\nAfter\n"},
    };
    for (const auto& [label, text] : rows) {
        SCOPED_TRACE(label);
        const auto pages = drawn(text, plain);
        const auto& page = *pages->target.pages[0];
        std::vector<double> baselines;
        for (const Element& element : matching(page, isText)) baselines.push_back(element.transform.map(element.point).y());
        std::sort(baselines.begin(), baselines.end());
        ASSERT_GE(baselines.size(), 2u);
        const double after = baselines.back();
        // Several runs may share the last baseline. lower_bound finds the first of them, and the
        // entry before it is the next line up: baselines 80, 120, 120 give 80.
        const double quoted = *std::prev(std::lower_bound(baselines.begin(), baselines.end(), after));
        // Bars are told from wider fills, such as surfaces, by width alone. The bound is the
        // callout bar's width but at least 4 points.
        const auto bars = matching(page, [&](const Element& element) {
            return element.filled() && element.deviceRect().width() <= std::max(barWidth, 4.0) &&
                   element.deviceRect().height() > 0;
        });
        ASSERT_FALSE(bars.empty());
        // The midpoint leaves the bar room to reach below the quote's baseline for descenders.
        // With baselines at 80 and 120 a bar must end above 100, so one that ran on beside the
        // blank line would fail.
        for (const Element& bar : bars)
            EXPECT_LT(bar.deviceRect().bottom(), (quoted + after) / 2) << "a bar below the quote's last line";
    }
}

// Wherever a quote or callout stands, in a list item too, its bar lies in the
// indent step before its text and never over the first glyph.
TEST(PDFPageDrawingTest, QuoteAndCalloutBarsStandInTheStepBeforeTheirText) {
    VeltoPDFConfiguration plain = monochrome();
    plain.chrome = VeltoPDFPageChrome::none();
    const VeltoRhythm& rhythm = VeltoThemeCatalog::sharedDefinition(VeltoThemeName::veltoLight).rhythm;
    // The wider of the two widths, since the rows mix quotes and callouts and one filter serves
    // both.
    const double barWidth = std::max(rhythm.quoteBarWidth, rhythm.calloutBarWidth);
    // The line under test is the last one of each text.
    const std::pair<const char*, const char*> rows[] = {
        {"top-level quote", "> quoted\n"},
        {"top-level callout", "> [!TIP] Title\n> body\n"},
        {"nested quotes", "> outer\n>\n> > quoted\n"},
        {"quote in a list item", "- item\n\n  > quoted\n"},
        {"callout in a list item", "- item\n\n  > [!TIP] Title\n  > body\n"},
        {"quote in a nested list", "- item\n  - inner\n\n    > quoted\n"},
        {"nested quotes in a list item", "- item\n\n  > outer\n  >\n  > > quoted\n"},
    };
    for (const auto& [label, text] : rows) {
        SCOPED_TRACE(label);
        const auto pages = drawn(text, plain);
        const auto& page = *pages->target.pages[0];
        const auto texts = matching(page, isText);
        ASSERT_FALSE(texts.empty());
        const auto origin = [](const Element& element) { return element.transform.map(element.point); };
        double baseline = 0;
        for (const Element& element : texts) baseline = std::max(baseline, origin(element).y());
        // Starts at the page's right edge so that the first run on the baseline lowers it. The
        // leftmost of those runs gives the x of the line's first glyph.
        double glyphX = plain.pageSize().width();
        for (const Element& element : texts)
            if (origin(element).y() == baseline) glyphX = std::min(glyphX, origin(element).x());
        // The bars beside that line from one step before its text on (an
        // enclosing quote's bar stands further left).
        const auto bars = matching(page, [&](const Element& element) {
            const QRectF rect = element.deviceRect();
            return element.filled() && rect.width() > 0 && rect.width() <= barWidth && rect.top() < baseline &&
                   baseline <= rect.bottom() && rect.right() > glyphX - rhythm.pdfIndentStep;
        });
        ASSERT_EQ(bars.size(), 1u) << "one bar within a step before the text at " << glyphX;
        EXPECT_LE(bars[0].deviceRect().right(), glyphX);
        EXPECT_GE(bars[0].deviceRect().left(), glyphX - rhythm.pdfIndentStep);
    }
}

// The distance is measured to the outside of the box's stroke, not to the path that is stroked.
TEST(PDFPageDrawingTest, ATaskBoxEndsSevenPointsLeftOfTheItemIndent) {
    const auto pages = drawn("- [ ] task\n", monochrome());
    // Black tells the box from hairline strokes, and asking for both a width and a height leaves
    // out straight lines.
    const auto boxes = matching(*pages->target.pages[0], [](const Element& element) {
        return element.stroked() && element.pen.color() == QColor(Qt::black) && element.deviceRect().width() > 0 &&
               element.deviceRect().height() > 0;
    });
    ASSERT_EQ(boxes.size(), 1u);
    const double lineWidth = 1.5;
    // A stroke lies half on each side of its path, so 1.5 / 2 = 0.75 is added on every side: a
    // path 11.5 wide becomes the 13 points expected below.
    const QRectF box = boxes[0].deviceRect().adjusted(-lineWidth / 2, -lineWidth / 2, lineWidth / 2, lineWidth / 2);
    const double indentStep = VeltoThemeCatalog::sharedDefinition(VeltoThemeName::veltoLight).rhythm.pdfIndentStep;
    // 63 is the left edge of the content on a default page, so the box must end 7 points short of
    // the item's text.
    EXPECT_NEAR(box.right(), 63 + indentStep - 7, 1e-6);
    EXPECT_NEAR(box.width(), 13, 1e-6);
}

TEST(PDFPageDrawingTest, ATableAcrossPagesHasItsGridOnEachPlacedByItsFirstLineThere) {
    VeltoPDFConfiguration small = monochrome();
    // Margins of 18 leave 204 by 164 points, too low for the header and fourteen body rows, so the
    // table must go on to a second page.
    small.pageSizeOverride = QSizeF(240, 200);
    small.margins = VeltoPDFMargins::all(18);
    std::string text = "| a | b |\n|---|---|\n";
    for (int row = 0; row < 14; ++row) text += "| " + std::to_string(row) + " | x |\n";
    const auto pages = drawn(text, small);
    ASSERT_GE(pages->target.pages.size(), 2u);
    for (std::size_t index = 0; index < 2; ++index) {
        // Grid lines are straight and have no width or no height, so asking for both leaves the
        // outer frame.
        const auto frames = matching(*pages->target.pages[index], [](const Element& element) {
            return element.stroked() && element.pen.color() == monochromeHairline && element.deviceRect().width() > 0 &&
                   element.deviceRect().height() > 0;
        });
        ASSERT_EQ(frames.size(), 1u) << "page " << index + 1;
        const double top = frames[0].deviceRect().top();
        // On the second page the frame is still that of the whole table, moved so that the first
        // row there lands in the content area. Its top is therefore above the margin at 18, and
        // the recorder shows it because the rectangle is not cut to the clip.
        if (index == 0) EXPECT_NEAR(top, 18, 1e-6) << "the frame starts at the content top";
        else EXPECT_LT(top, 18) << "placed by its first line on the page, rows above clipped";
    }
}

} // namespace
} // namespace velto

namespace velto {
namespace {

// Every line of an unrendered HTML block sits on a rounded code-coloured
// panel to the content's right edge; its empty lines show the "not rendered"
// label in the muted colour.
TEST(PDFPageDrawingTest, EmptyHTMLLinesShowTheNotRenderedLabelOnRoundedPanels) {
    VeltoPDFConfiguration configuration;
    configuration.chrome = VeltoPDFPageChrome::none();
    const auto& light = VeltoThemeCatalog::sharedDefinition(VeltoThemeName::veltoLight);
    const QColor surface = VeltoColors::qColor(VeltoColors::color(light.codeBackground));
    const QColor muted = VeltoColors::qColor(VeltoColors::color(light.mutedText));
    // Both sources have three lines and differ only in the middle one, so a difference between the
    // pages comes from that line.
    const auto withoutEmptyLines = drawn("<pre>\nx\n</pre>\n", configuration);
    const auto withEmptyLine = drawn("<pre>\n\n</pre>\n", configuration);
    const auto count = [](const testing::RecordingPaintDevice& page, auto predicate) {
        return std::count_if(page.elements.begin(), page.elements.end(), predicate);
    };
    const auto isLabel = [&](const Element& e) { return isText(e) && e.pen.color() == muted; };
    const auto& page = *withEmptyLine->target.pages[0];
    const auto panels = matching(page, [&](const Element& e) { return e.filled() && e.brush.color() == surface; });
    ASSERT_GE(panels.size(), 3u) << "one panel a line";
    for (const Element& panel : panels) {
        // A plain rectangle is made of moves and straight lines only; a curve element in the path
        // shows that corners were rounded.
        bool curved = false;
        for (int index = 0; index < panel.path.elementCount(); ++index)
            curved = curved || panel.path.elementAt(index).type == QPainterPath::CurveToElement;
        EXPECT_TRUE(curved) << "rounded corners";
        EXPECT_NEAR(panel.deviceRect().right(), 612 - VeltoPDFMargins::printDefault().trailing, 0.01);
        // The panel starts 6 points outside the content's left edge but ends exactly at its right
        // edge.
        EXPECT_NEAR(panel.deviceRect().left(), VeltoPDFMargins::printDefault().leading - 6, 0.01);
    }
    const auto& plain = *withoutEmptyLines->target.pages[0];
    // The counts are compared between the two pages, so muted runs that both pages have cancel
    // out.
    EXPECT_EQ(count(page, isLabel), count(plain, isLabel) + 1) << "a label for the empty line";
    // The page with the empty line lacks the run for "x": if the other page has three runs that
    // are not muted, this one must have two.
    EXPECT_EQ(count(page, [&](const Element& e) { return isText(e) && e.pen.color() != muted; }) + 1,
              count(plain, [&](const Element& e) { return isText(e) && e.pen.color() != muted; }))
        << "in place of the line's text";
}

} // namespace
} // namespace velto
