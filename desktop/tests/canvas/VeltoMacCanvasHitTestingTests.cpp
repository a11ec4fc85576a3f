/*
 * Checks how a canvas view turns a point into a laid-out line and a source offset, and how it
 * turns an offset back into a caret position. Tests open a short Markdown text in a window, read
 * the resulting layout, build points from line origins or caret positions, and compare the answers
 * with offsets counted by hand in the text. Layout values are integers with 65536 units to the
 * point, while points and caret rectangles are in view points, so the helpers convert between the
 * two and add the top margin. Offsets count bytes of the source including hidden markup, which is
 * why neighbouring shown characters can be several offsets apart.
 */
#include "desktop/tests/canvas/CanvasTestSupport.hpp"

#include <QImage>
#include <QPainter>

#include "desktop/fonts/VeltoFontResolver.hpp"
#include "desktop/tests/canvas/RecordingPaintDevice.hpp"
#include "desktop/text/VeltoMacChrome.hpp"
#include "desktop/text/VeltoMacRichBlocks.hpp"

namespace velto {
namespace {

using testing::CanvasServices;
using testing::CanvasWindow;
using testing::RecordingPaintDevice;
using Mode = VeltoMacCanvasView::Mode;

class CanvasHitTestingTest : public testing::CanvasTest {
protected:
    // GoogleTest builds a new fixture for each test, so services are not carried from one test to
    // the next. Being a member, it also outlives the windows, which are locals of the test bodies.
    CanvasServices services;
};

// Layout units from points.
int64_t units(double points) { return static_cast<int64_t>(points * 65536); }

EditorDisplayLine laidOut(uint64_t lower, uint64_t upper, double top, double x, double width) {
    EditorDisplayLine line;
    line.sourceRange = {lower, upper};
    line.blockRange = {lower, upper};
    line.y = units(top);
    line.height = static_cast<int32_t>(units(20));
    line.x = static_cast<int32_t>(units(x));
    line.width = static_cast<int32_t>(units(width));
    return line;
}

// The x of the boundary before a source offset, as the caret stands there.
double boundaryX(VeltoMacCanvasView& canvas, uint64_t offset) { return canvas.caretRect(offset)->center().x(); }

// Halving by 2.0 keeps the sum in floating point. A line with its top at 20 points and a height of
// 20 gives 30 points below the top margin, well away from either edge, so rounding can't move the
// point to a neighbouring line.
double middleY(const VeltoMacCanvasView& canvas, const EditorDisplayLine& line) {
    return canvas.topMargin() + (line.y + line.height / 2.0) / 65536.0;
}

// The match is on the exact start, not on containment, and the first match wins. The result refers
// into the canvas's own layout, so tests that need the line for longer take a copy.
const EditorDisplayLine& lineStartingAt(const VeltoMacCanvasView& canvas, uint64_t lower) {
    for (const EditorDisplayLine& line : canvas.layoutResultForTesting()->lines)
        if (line.sourceRange.lowerBound == lower) return line;
    // GoogleTest reports an uncaught exception as a failure of the running test, so a wrong offset
    // in a test's text stops it here.
    throw std::logic_error("no line starts there");
}

// Five lines: two stacked, two side by side, and one after a gap.
TEST_F(CanvasHitTestingTest, LineUnderAPointPrefersContainingThenAboveThenTopmost) {
    // Forty characters of source text cover the ranges of the hand-made lines, which run from 0 to
    // 40 without a hole, so each line stands for real text.
    CanvasWindow view(services);
    view.open(std::string(40, 'x'), Mode::sourceCode);
    auto& canvas = *view.canvas;
    // A copy is edited and handed back through applyLayout, which keeps the other fields of a real
    // result and changes just the lines and tables.
    EditorLayoutResult layout = *canvas.layoutResultForTesting();
    // The vertical bands are 0 to 20, 20 to 40, 40 to 60 and 80 to 100, with nothing between 60
    // and 80. In the third band one line spans x 0 to 50 and the other 60 to 110, leaving a 10
    // point hole between them.
    layout.lines = {laidOut(0, 10, 0, 0, 100), laidOut(10, 20, 20, 0, 100), laidOut(20, 25, 40, 0, 50),
                    laidOut(25, 30, 40, 60, 50), laidOut(30, 40, 80, 0, 100)};
    layout.tables.clear();
    canvas.applyLayout(layout, {}, std::nullopt);

    const double left = canvas.columnLeadingInset();
    const double top = canvas.topMargin();
    struct Case {
        const char* label;
        QPointF point;
        uint64_t lineStart;
    };
    // A band includes its top and excludes its bottom: y 20 belongs to the second line, 19.99 to
    // the first. Between the side-by-side lines, x 55 is 5 from both and the first wins, while x
    // 57 is 7 from one and 3 from the other. At y 70 the point is in the gap, so the row above is
    // used and x 90 picks the line spanning 60 to 110.
    const Case cases[] = {
        {"a line's top belongs to it", {left + 10, top + 20}, 10},
        {"just above that top is the line before", {left + 10, top + 19.99}, 0},
        {"side by side, the one holding x", {left + 70, top + 50}, 25},
        {"side by side at equal distance, the first", {left + 55, top + 50}, 20},
        {"side by side, the nearer", {left + 57, top + 50}, 25},
        {"right of both, the nearer", {left + 400, top + 50}, 25},
        {"in a gap, the line above nearest in x", {left + 90, top + 70}, 25},
        {"below the band, the last line", {left + 10, top + 500}, 30},
        {"above the band, the first line", {left + 10, top - 30}, 0},
        {"left of everything", {left - 30, top + 5}, 0},
    };
    for (const Case& c : cases) {
        const auto line = canvas.line(c.point);
        ASSERT_TRUE(line) << c.label;
        EXPECT_EQ(line->sourceRange.lowerBound, c.lineStart) << c.label;
    }

    // With no lines there is no nearest one to fall back on, so both lookups answer with nothing
    // instead of offset 0.
    layout.lines.clear();
    canvas.applyLayout(layout, {}, std::nullopt);
    EXPECT_FALSE(canvas.line({left, top}));
    EXPECT_FALSE(canvas.offset({left, top}));
}

TEST_F(CanvasHitTestingTest, ACellScrolledOutOfItsTableLosesToTheVisibleCellsOfItsRow) {
    CanvasWindow view(services);
    // Forty columns make the table wider than its viewport, which the assertion on the frame
    // confirms. Without that overflow no cell would be scrolled out and the test would have
    // nothing to hit.
    std::string header = "|", rule = "|", row = "|";
    for (int column = 0; column < 40; ++column) {
        header += " h" + std::to_string(column) + " |";
        rule += "---|";
        row += " c" + std::to_string(column) + " |";
    }
    view.open(header + "\n" + rule + "\n" + row + "\n");
    auto& canvas = *view.canvas;
    const EditorTableFrame frame = canvas.layoutResultForTesting()->tables.at(0);
    ASSERT_LT(frame.viewportWidth, frame.width);
    const QRectF viewport = canvas.tableViewportGeometry(frame.blockRange)->rect;

    // The header cell lying wholly right of the viewport.
    const auto& lines = canvas.layoutResultForTesting()->lines;
    // The extra point keeps out a cell that starts right at the viewport's edge. Comparing the
    // block range limits the search to this table's lines.
    const auto hidden = std::ranges::find_if(lines, [&](const EditorDisplayLine& line) {
        return line.blockRange == frame.blockRange && canvas.originX(line) > viewport.right() + 1;
    });
    ASSERT_NE(hidden, lines.end());
    // The point lies inside the hidden cell's laid-out box but outside the part of the table that
    // shows, so a search by layout geometry alone would return the hidden cell.
    const QPointF point(canvas.originX(*hidden) + 1, middleY(canvas, *hidden));
    const auto hit = canvas.line(point);
    ASSERT_TRUE(hit);
    // The answer must be another cell of the same row: a different source range, the same y, and
    // an origin left of the viewport's right edge.
    EXPECT_NE(hit->sourceRange, hidden->sourceRange);
    EXPECT_EQ(hit->y, hidden->y);
    EXPECT_LT(canvas.originX(*hit), viewport.right());

    // Scrolled into view, it is hit again.
    canvas.scrollTableForTesting(frame.blockRange, canvas.originX(*hidden) - viewport.left());
    // The origin is asked for again because originX takes the table's scroll into account; the
    // point used before the scroll no longer lies on this cell.
    const EditorDisplayLine& shown = lineStartingAt(canvas, hidden->sourceRange.lowerBound);
    const auto again = canvas.line({canvas.originX(shown) + 1, middleY(canvas, shown)});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->sourceRange, hidden->sourceRange);
}

TEST_F(CanvasHitTestingTest, OffsetUnderAPointFollowsTheDrawnText) {
    CanvasWindow view(services);
    //         0    5 7   11 13       23 24    30 32        43   48 50 52      61
    view.open("Some **bold** text and [a link](http://x.y) here\n\n- item one\n");
    auto& canvas = *view.canvas;
    const EditorDisplayLine first = lineStartingAt(canvas, 0);
    const EditorDisplayLine item = lineStartingAt(canvas, 52);
    const double y = middleY(canvas, first);
    const double itemY = middleY(canvas, item);
    struct Case {
        const char* label;
        QPointF point;
        uint64_t offset;
    };
    // A link's edges snap to the outside of its whole markup. The label "a link" is 24 to 30, yet
    // a click at its left edge gives 23, before the bracket, and one at its right edge gives 43,
    // past the hidden address. Bold text has no such rule here: half a point right of the boundary
    // at 14 gives 14.
    std::vector<Case> cases = {
        {"over the bullet, the item's first shown character", {canvas.originX(item) - 10, itemY}, 52},
        {"at the item's origin", {canvas.originX(item), itemY}, 52},
        {"right of the text, the end of its last shown text", {canvas.originX(first) + 600, y}, 48},
        {"just inside a link's first character, the link's start", {boundaryX(canvas, 24) + 0.5, y}, 23},
        {"just before a link's end, the link's end", {boundaryX(canvas, 30) - 0.5, y}, 43},
        {"after the bold text's hidden closing marker", {boundaryX(canvas, 14) + 0.5, y}, 14},
        {"above the band, on the first line", {boundaryX(canvas, 2) + 0.5, canvas.topMargin() - 40}, 2},
    };
    // Each half of a character goes to its nearer side.
    for (uint64_t k = 0; k < 4; ++k) {
        // The middle is taken between the carets on both sides of character k, and the two points
        // lie half a point to either side of it. With carets at 10 and 18 the middle is 14, so
        // 13.5 must give k and 14.5 must give k + 1. The four characters come before the first
        // hidden marker, so k + 1 is the next shown boundary.
        const double middle = (boundaryX(canvas, k) + boundaryX(canvas, k + 1)) / 2;
        cases.push_back({"left half", {middle - 0.5, y}, k});
        cases.push_back({"right half", {middle + 0.5, y}, k + 1});
    }
    for (const Case& c : cases) {
        const auto offset = canvas.offset(c.point);
        ASSERT_TRUE(offset) << c.label;
        EXPECT_EQ(*offset, c.offset) << c.label;
    }

    // A canvas made with a null first argument has no text to hit, and must answer with nothing.
    VeltoMacCanvasView unbound(nullptr, services.environment());
    EXPECT_FALSE(unbound.offset({0, 0}));
}

// A callout's title row draws its symbol and its kind's title before the
// title text: a click on a drawn glyph finds that glyph, and the caret
// before a glyph stands where the glyph is drawn, at top level and nested.
TEST_F(CanvasHitTestingTest, ACalloutTitleIsHitAndCaretedWhereItsGlyphsAreDrawn) {
    struct Case {
        const char* label;
        std::string text;
        CalloutKind kind;
        std::string title;
    };
    const Case cases[] = {
        {"note", "> [!NOTE] Title text here\n> Body line.\n", CalloutKind::note, "Title text here"},
        {"warning", "Before.\n\n> [!WARNING] Mind the gap\n> Careful.\n", CalloutKind::warning, "Mind the gap"},
        {"tip after a paragraph", "Words.\n\n> [!TIP] A tip\n> Body.\n", CalloutKind::tip, "A tip"},
        // Inside other containers the next line starts with their markup, which is not the title's.
        {"in a list item", "- item\n\n  > [!TIP] Deeper title\n  > body\n", CalloutKind::tip, "Deeper title"},
        {"in a nested list", "- outer\n  - inner\n\n    > [!NOTE] Nested title\n    > body\n", CalloutKind::note,
         "Nested title"},
        {"in a quote", "> > [!WARNING] Quoted title\n> > body\n", CalloutKind::warning, "Quoted title"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CanvasWindow view(services);
        view.open(c.text);
        auto& canvas = *view.canvas;
        // The title's own text is searched for because the markup before it is not part of the
        // line. In the first case "> [!NOTE] " takes 10 bytes, so the title line must start at 10.
        const uint64_t titleStart = c.text.find(c.title);
        const EditorDisplayLine& title = lineStartingAt(canvas, titleStart);
        ASSERT_EQ(title.style, EditorTextStyle::tableHeader);

        // The row's text is set 6 points after the symbol the drawing placed.
        RecordingPaintDevice device;
        QPainter painter(&device);
        canvas.draw(painter, {0, 0, 1200, 2000});
        painter.end();
        const double rowTop = canvas.topMargin() + title.y / 65536.0;
        std::optional<double> drawnX;
        // The symbol is the image lying wholly within the title row's vertical band, which keeps
        // out images drawn in other rows. If none is found drawnX stays empty and the assertion
        // below stops the test.
        for (const auto& element : device.elements) {
            const QRectF box = element.deviceRect();
            if (element.kind == RecordingPaintDevice::Element::Kind::image && box.top() >= rowTop &&
                box.bottom() <= rowTop + title.height / 65536.0)
                drawnX = box.right() + 6;
        }
        ASSERT_TRUE(drawnX);
        const QColor color = canvas.calloutColor(c.kind);

        // The expected positions come from setting the row's string afresh: the kind's title, two
        // spaces, then the source title, in the bold form of the header font. A change to that
        // wording, spacing or font in the drawing has to be made here too.
        const std::string drawnText = std::string(VeltoMacChrome::calloutTitle(c.kind)) + "  " + c.title;
        const VeltoTextLine drawn = VeltoMacChrome::textLine(
            drawnText, VeltoFontManager::convertToBold(canvas.measurer().font(EditorTextStyle::tableHeader)), color);
        // The number of bytes drawn before the title that have no place in the source. Title byte
        // k is therefore drawn byte lead + k, and source offset titleStart + k.
        const std::size_t lead = drawnText.size() - c.title.size();
        // Gives the left edge of title glyph k, and for k equal to the title's length the right
        // end of the row's text. The titles are plain ASCII, so one byte is one character.
        auto glyphX = [&](std::size_t k) { return *drawnX + drawn.offsetForStringIndex(lead + k) / 65536.0; };
        const double y = middleY(canvas, title);
        for (std::size_t k = 0; k < c.title.size(); ++k) {
            const double left = glyphX(k);
            const double right = glyphX(k + 1);
            EXPECT_NEAR(canvas.caretRect(titleStart + k)->center().x(), left, 0.5) << "caret before glyph " << k;
            // A quarter of the way in is clearly on the glyph's left half, so the nearer boundary
            // is the one before it. A glyph drawn from 100 to 108 is clicked at 102.
            EXPECT_EQ(canvas.offset({left + (right - left) / 4, y}), titleStart + k) << "click on glyph " << k;
        }
        EXPECT_NEAR(canvas.caretRect(titleStart + c.title.size())->center().x(), glyphX(c.title.size()), 0.5)
            << "caret after the title";
        // The selection's fill must cover the title alone, starting after the symbol and the
        // kind's title, so it agrees with the carets at both ends.
        const auto selected = canvas.selectionRectForTesting({titleStart, titleStart + c.title.size()});
        ASSERT_TRUE(selected);
        EXPECT_NEAR(selected->left(), glyphX(0), 0.5) << "the selection's fill";
        EXPECT_NEAR(selected->right(), glyphX(c.title.size()), 0.5) << "the selection's fill";
    }
}

// Without a projection the line is measured one character at a time.
TEST_F(CanvasHitTestingTest, MeasuringPutsAPointOnACharactersMiddleAfterIt) {
    CanvasWindow view(services);
    //         0    5 7   11 13   18
    view.open("Some **bold** text\n");
    auto& canvas = *view.canvas;
    const EditorDisplayLine line = lineStartingAt(canvas, 0);
    auto width = [&](uint64_t offset) { return canvas.renderedWidth({offset, offset + 1}, line.style, {}); };
    // The x of the start of each shown character, hidden "**" taking none.
    auto startOf = [&](uint64_t offset) {
        // Adds up the characters before the offset, skipping 5 to 7 and 11 to 13. The start of
        // "bold" at offset 7 is thus the width of "Some " alone, five characters, and offsets 5
        // and 7 share one x.
        double x = 0;
        for (uint64_t k = 0; k < offset; ++k)
            if (!(5 <= k && k < 7) && !(11 <= k && k < 13)) x += width(k);
        return x;
    };
    struct Case {
        const char* label;
        double x;
        uint64_t offset;
    };
    // A point exactly on a character's middle counts as after it, and one 0.01 to the left counts
    // as before it. The x values are relative to the line's origin, and those outside the text are
    // held to its ends, 0 and 18.
    const Case cases[] = {
        {"left of the origin", -5, 0},
        {"at the origin", 0, 0},
        {"just before the first character's middle", width(0) / 2 - 0.01, 0},
        {"on the first character's middle", width(0) / 2, 1},
        {"just before a bold character's middle", startOf(7) + width(7) / 2 - 0.01, 7},
        {"on a bold character's middle", startOf(7) + width(7) / 2, 8},
        {"after the hidden closing marker", startOf(13) + width(13) / 2 + 0.01, 14},
        {"right of the text", startOf(18) + 50, 18},
    };
    for (const Case& c : cases) EXPECT_EQ(canvas.offsetByMeasuring(line, c.x), c.offset) << c.label;
}

// Markup that shows as literal text is never hidden, and a substituted run
// takes the width of what it shows.
TEST_F(CanvasHitTestingTest, LiteralMarkupStaysVisibleAndSubstitutionsAreMeasuredAsShown) {
    struct Case {
        const char* text;
        ByteRange literal;
    };
    const Case cases[] = {
        {"see [^nowhere] here\n", {4, 14}},          // an unresolved footnote reference
        {"see [text][missing] here\n", {4, 19}},     // an unresolved reference link
        {"see ![alt][missing] here\n", {4, 19}},     // an unresolved reference image
    };
    for (const Case& c : cases) {
        CanvasWindow view(services);
        view.open(c.text);
        // Half-open ranges that only touch do not overlap, so a hidden range ending at 4 or
        // starting at the literal's upper bound is allowed. Any other hidden range would swallow
        // part of markup the reader has to see.
        for (const ByteRange& range : view.canvas->concealedRanges())
            EXPECT_TRUE(range.upperBound <= c.literal.lowerBound || range.lowerBound >= c.literal.upperBound)
                << c.text << " hides " << range.lowerBound << ".." << range.upperBound;
    }

    CanvasWindow view(services);
    //         0 2      9
    view.open("a :smile: b\n");
    auto& canvas = *view.canvas;
    // The seven bytes of ":smile:" must come back as a single run, since the width checked below
    // is that of its whole substitution.
    const auto runs = canvas.runTable().runs({2, 9}, *canvas.editPath()->source());
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_TRUE(runs[0].substitution);
    const double shown = canvas.measurer().width(std::string_view(*runs[0].substitution), EditorTextStyle::body, {});
    EXPECT_DOUBLE_EQ(canvas.renderedWidth({2, 9}, EditorTextStyle::body, {}), shown / 65536.0);
    // An empty range within the substituted run takes no width, even though the run as a whole
    // does.
    EXPECT_EQ(canvas.renderedWidth({4, 4}, EditorTextStyle::body, {}), 0);
}

// An image cache whose every image is ready: a 40 × 10 block.
class ReadyImages final : public VeltoMacImageCache {
public:
    // The source, size and authorization are all ignored, so no file or network is needed and
    // layout never waits for a picture.
    VeltoImageCacheAnswer image(std::string_view, const std::optional<std::string>&, double,
                                VeltoRemoteImageAuthorization) override {
        QImage image(40, 10, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, so it is filled before use.
        image.fill(Qt::red);
        return VeltoImageCacheAnswer::readyImage(VeltoImage::bitmap(image));
    }
};

class ReadyImageBlocks final : public VeltoMacRichBlocks {
public:
    VeltoMacImageCache& imageCache() const override { return cache; }
    // Mutable because imageCache is const yet returns a reference that can be changed. The cache
    // lives as long as this object, which the measurer is given as a shared pointer.
    mutable ReadyImages cache;
};

// Swaps in a measurer with the canvas's own theme and metrics but ready images. It is called
// before the text is opened, so that the first layout already measures the picture.
void showImagesAtOnce(VeltoMacCanvasView& canvas) {
    canvas.appearance().setMeasurer(std::make_shared<VeltoMacTextMeasurer>(
        canvas.themeDefinition(), canvas.metrics(), std::nullopt, VeltoRemoteImageAuthorization::withheld,
        std::make_shared<ReadyImageBlocks>()));
}

TEST_F(CanvasHitTestingTest, APointOnAnInlineImageSnapsToItsNearerSourceEnd) {
    CanvasWindow view(services);
    showImagesAtOnce(*view.canvas);
    //         0   4            17
    view.open("img ![pic](a.png) end\n");
    auto& canvas = *view.canvas;
    const EditorDisplayLine& line = lineStartingAt(canvas, 0);
    const double left = boundaryX(canvas, 4);
    const double right = boundaryX(canvas, 17);
    // Shows that the picture really takes up room; were the two boundaries together, the clicks at
    // 30 and 70 percent would tell nothing apart.
    ASSERT_GT(right - left, 20);
    const double y = middleY(canvas, line);
    EXPECT_EQ(canvas.offset({left + (right - left) * 0.3, y}), 4u);
    EXPECT_EQ(canvas.offset({left + (right - left) * 0.7, y}), 17u);

    // The caret never rests inside the image's source.
    EXPECT_EQ(canvas.adjustedCaretOffset(9, true), 17u);
    // The flag chooses the direction: from 9, inside the source 4 to 17, true moves on to 17 and
    // false moves back to 4.
    EXPECT_EQ(canvas.adjustedCaretOffset(9, false), 4u);
}

TEST_F(CanvasHitTestingTest, TheMarginOfATaskItemStandsForItsWholeLine) {
    //                  0          11 13 16
    const char* text = "- plain\n- [ ] task item\n";
    const uint64_t taskLine = 8;
    for (const Mode mode : {Mode::rendered, Mode::view, Mode::sourceCode}) {
        CanvasWindow view(services);
        view.open(text, mode);
        auto& canvas = *view.canvas;
        const bool wholeLines = mode != Mode::sourceCode;
        const auto& lines = canvas.layoutResultForTesting()->lines;
        // Finds the first line with text at or after the second item's start. The line's own lower
        // bound is not assumed to be 8, since it depends on how much markup the mode shows.
        const auto task = std::ranges::find_if(lines, [&](const EditorDisplayLine& line) {
            return line.sourceRange.lowerBound >= taskLine && !line.sourceRange.isEmpty();
        });
        const auto plain = lines.front();
        ASSERT_NE(task, lines.end());
        const QPointF margin(canvas.originX(*task) - 3, middleY(canvas, *task));
        const QPointF onText(canvas.originX(*task) + 3, middleY(canvas, *task));
        const uint64_t hit = task->sourceRange.lowerBound + 2;
        SCOPED_TRACE(VeltoMacCanvasView::rawValue(mode));
        // In the margin, 3 points left of the text, the edge moves from the hit back to 8, where
        // the item's source line begins. In source mode the margin has no such meaning and the hit
        // comes back unchanged.
        EXPECT_EQ(canvas.selectionEdgeOffset(hit, margin), wholeLines ? taskLine : hit);
        EXPECT_EQ(canvas.selectionEdgeOffset(hit, onText), hit);
        // The range runs from the item's dash at 8 up to 23, which leaves out the newline.
        EXPECT_EQ(canvas.taskLineRange(margin), wholeLines ? std::optional(ByteRange(taskLine, 23)) : std::nullopt);
        // A bullet item is no task.
        const QPointF bulletMargin(canvas.originX(plain) - 3, middleY(canvas, plain));
        EXPECT_EQ(canvas.selectionEdgeOffset(3, bulletMargin), 3u);
        EXPECT_FALSE(canvas.taskLineRange(bulletMargin));
    }
}

TEST_F(CanvasHitTestingTest, ACaretIsInsideHiddenMarkupOnlyStrictlyAndOnlyWhenRendered) {
    // The opening marker is 5 to 7, so 5 and 7 are its edges and only 6 is inside; likewise 12 is
    // inside the closing one. The selection from 6 to 8 starts inside a marker but is not a caret,
    // so it does not count. View and source modes answer false even at 6.
    struct Case {
        Mode mode;
        EditorSelection selection;
        bool inside;
    };
    //        0    5 7   11 13
    const Case cases[] = {
        {Mode::rendered, EditorSelection::caret(5), false}, {Mode::rendered, EditorSelection::caret(6), true},
        {Mode::rendered, EditorSelection::caret(7), false}, {Mode::rendered, EditorSelection(6, 8), false},
        {Mode::rendered, EditorSelection::caret(12), true}, {Mode::view, EditorSelection::caret(6), false},
        {Mode::sourceCode, EditorSelection::caret(6), false},
    };
    for (const Case& c : cases) {
        CanvasWindow view(services);
        view.open("Some **bold** text\n", c.mode);
        EXPECT_EQ(view.canvas->caretIsInsideConcealedMarkdown(c.selection), c.inside)
            << VeltoMacCanvasView::rawValue(c.mode) << " " << c.selection.anchor << ".." << c.selection.focus;
    }
}

} // namespace
} // namespace velto
