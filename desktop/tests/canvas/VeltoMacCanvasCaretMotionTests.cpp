/*
 * Drives keyboard caret motions on a real canvas and checks the resulting selection by source byte
 * offset. A test opens text, places the selection with moveSelection, calls performMotion and
 * reads the selection back from the document's edit path. Offsets count bytes of the Markdown
 * source, including markup the rendered mode hides. Vertical motions share a remembered goal
 * column on the canvas, so tests clear it between cases where a leftover column would decide the
 * result. Two tests feed the canvas altered layouts to fix line heights or limit the band it
 * covers.
 */
#include "desktop/tests/canvas/CanvasTestSupport.hpp"

#include <cmath>

namespace velto {
namespace {

using testing::CanvasServices;
using testing::CanvasWindow;
using Mode = VeltoMacCanvasView::Mode;
using Motion = VeltoMacCanvasView::Motion;

class CanvasCaretMotionTest : public testing::CanvasTest {
protected:
    CanvasServices services;

    static EditorSelection selection(const CanvasWindow& view) { return view.document->editPath().selection(); }
    static void select(CanvasWindow& view, EditorSelection selection) { view.canvas->moveSelection(selection); }
};

// The x of the boundary before a source offset, as the caret stands there.
double boundaryX(VeltoMacCanvasView& canvas, uint64_t offset) { return canvas.caretRect(offset)->center().x(); }

// The offset of a range whose boundary stands nearest to x.
uint64_t nearestTo(VeltoMacCanvasView& canvas, double x, ByteRange range) {
    uint64_t best = range.lowerBound;
    for (uint64_t offset = range.lowerBound; offset <= range.upperBound; ++offset)
        if (std::abs(boundaryX(canvas, offset) - x) < std::abs(boundaryX(canvas, best) - x)) best = offset;
    return best;
}

//                                0    5 7   11 13       23 24    30 32        43   48 50 52      61
const std::string markedDocument = "Some **bold** text and [a link](http://x.y) here\n\n- item one\n";

TEST_F(CanvasCaretMotionTest, HorizontalMotionsStepOverHiddenMarkupAndCollapseSelections) {
    struct Case {
        const char* label;
        std::string text;
        Mode mode;
        EditorSelection before;
        Motion motion;
        bool extending;
        EditorSelection after;
    };
    // The word "wordsmiths" covers bytes 5 to 14, so 5 and 15 are its edges.
    const std::string words = "four wordsmiths x";
    // EditorSelection takes the anchor, then the focus. Hidden markup costs no extra key press:
    // right from 29 passes the "k" and the link's tail 30 to 42 in one move, landing at 43.
    // Extending past the anchor swaps roles: from (10, 12), a word left reaches 5, beyond 10, so
    // the old focus 12 becomes the anchor and the result is (12, 5).
    const Case cases[] = {
        {"right over a hidden ** lands after it", markedDocument, Mode::rendered, EditorSelection::caret(5),
         Motion::right, false, EditorSelection::caret(7)},
        {"the view mode hides it too", markedDocument, Mode::view, EditorSelection::caret(5), Motion::right, false,
         EditorSelection::caret(7)},
        {"the source-code mode stops between the asterisks", markedDocument, Mode::sourceCode,
         EditorSelection::caret(5), Motion::right, false, EditorSelection::caret(6)},
        {"left over a hidden ** lands before it", markedDocument, Mode::rendered, EditorSelection::caret(7),
         Motion::left, false, EditorSelection::caret(5)},
        {"right into a link's hidden tail goes to the link's end", markedDocument, Mode::rendered,
         EditorSelection::caret(29), Motion::right, false, EditorSelection::caret(43)},
        {"left into it goes before the link text's last character", markedDocument, Mode::rendered,
         EditorSelection::caret(43), Motion::left, false, EditorSelection::caret(29)},
        {"left from an item's first shown character ends the line before", markedDocument, Mode::rendered,
         EditorSelection::caret(52), Motion::left, false, EditorSelection::caret(49)},
        {"right from before a hidden list marker reaches the item's text", markedDocument, Mode::rendered,
         EditorSelection::caret(49), Motion::right, false, EditorSelection::caret(52)},
        {"left collapses a selection to its start", markedDocument, Mode::rendered, EditorSelection(1, 4),
         Motion::left, false, EditorSelection::caret(1)},
        {"right collapses a selection to its end", markedDocument, Mode::rendered, EditorSelection(4, 1),
         Motion::right, false, EditorSelection::caret(4)},
        {"a word left over the anchor makes the old focus the anchor", words, Mode::sourceCode,
         EditorSelection(10, 12), Motion::wordLeft, true, EditorSelection(12, 5)},
        {"a word right keeps the anchor", words, Mode::sourceCode, EditorSelection(10, 12), Motion::wordRight, true,
         EditorSelection(10, 15)},
        {"a word left from a selection starts at its start", words, Mode::sourceCode, EditorSelection(12, 16),
         Motion::wordLeft, false, EditorSelection::caret(5)},
        {"line start of an item is its first shown character", markedDocument, Mode::rendered,
         EditorSelection::caret(56), Motion::lineStart, false, EditorSelection::caret(52)},
        {"line end", markedDocument, Mode::rendered, EditorSelection::caret(56), Motion::lineEnd, false,
         EditorSelection::caret(60)},
        {"paragraph end", markedDocument, Mode::rendered, EditorSelection::caret(2), Motion::paragraphEnd, false,
         EditorSelection::caret(48)},
        {"document start extending", markedDocument, Mode::rendered, EditorSelection::caret(20),
         Motion::documentStart, true, EditorSelection(20, 0)},
        {"document end", markedDocument, Mode::rendered, EditorSelection::caret(20), Motion::documentEnd, false,
         EditorSelection::caret(61)},
        {"left at the start stays", markedDocument, Mode::rendered, EditorSelection::caret(0), Motion::left, false,
         EditorSelection::caret(0)},
        {"right at the end stays", markedDocument, Mode::rendered, EditorSelection::caret(61), Motion::right, false,
         EditorSelection::caret(61)},
    };
    for (const Case& c : cases) {
        // A new window for each case keeps any selection or goal column from carrying over.
        CanvasWindow view(services);
        view.open(c.text, c.mode);
        select(view, c.before);
        view.canvas->performMotion(c.motion, c.extending);
        EXPECT_EQ(selection(view), c.after) << c.label;
        // None of these motions may leave a goal column behind, or a later up or down would aim at
        // a stale x.
        EXPECT_FALSE(view.canvas->goalColumn()) << c.label;
    }
}

TEST_F(CanvasCaretMotionTest, VerticalMotionKeepsItsColumnThroughAShortLineUntilAHorizontalMove) {
    CanvasWindow view(services);
    //         0                         26 29
    view.open("a long first line of text\nab\nanother long line of text\n", Mode::sourceCode);
    auto& canvas = *view.canvas;
    // The third line with its end boundary: bytes 29 to 53 are text and 54 is the newline.
    const ByteRange third{29, 54};
    select(view, EditorSelection::caret(15));
    canvas.performMotion(Motion::down, false);
    // The column of offset 15 lies to the right of "ab", so the caret is held at that line's end.
    // The goal stays at the x of 15 instead of shrinking to the x of 28, which lets the next line
    // return to it.
    EXPECT_EQ(selection(view), EditorSelection::caret(28)); // the short line's end
    ASSERT_TRUE(canvas.goalColumn());
    EXPECT_NEAR(*canvas.goalColumn(), boundaryX(canvas, 15), 0.01);
    canvas.performMotion(Motion::down, false);
    EXPECT_EQ(selection(view), EditorSelection::caret(nearestTo(canvas, boundaryX(canvas, 15), third)));

    // A horizontal move forgets the column; the next vertical move measures anew.
    canvas.performMotion(Motion::left, false);
    EXPECT_FALSE(canvas.goalColumn());
    const uint64_t from = selection(view).focus;
    canvas.performMotion(Motion::up, true);
    EXPECT_NEAR(*canvas.goalColumn(), boundaryX(canvas, from), 0.01);
    // Extending keeps the anchor while the focus moves up. The focus again stops at 28, the short
    // line's end, and the next step reaches the first line at the column measured from the
    // anchor's place.
    EXPECT_EQ(selection(view), EditorSelection(from, 28));
    canvas.performMotion(Motion::up, true);
    EXPECT_EQ(selection(view), EditorSelection(from, nearestTo(canvas, boundaryX(canvas, from), {0, 25})));

    // Down from a selection over two lines: the line below its last line, at
    // the x of its start.
    select(view, EditorSelection(3, 27));
    // The upward moves left a column behind; clearing it makes the next motion measure from the
    // selection.
    canvas.clearGoalColumn();
    canvas.performMotion(Motion::down, false);
    EXPECT_EQ(selection(view), EditorSelection::caret(nearestTo(canvas, boundaryX(canvas, 3), third)));
}

// A callout's title is drawn after its symbol and kind's title: moving down
// from it keeps the column where its caret was drawn.
TEST_F(CanvasCaretMotionTest, VerticalMotionFromACalloutTitleKeepsItsDrawnColumn) {
    CanvasWindow view(services);
    //         0         10    16        26 28
    view.open("> [!NOTE] Title text here\n> Body line that runs on longer than its title.\n");
    auto& canvas = *view.canvas;
    select(view, EditorSelection::caret(16));
    // Measured before the motion, because this is where the reader saw the caret. The prefix drawn
    // before the title moves it right of where the title's text alone would put it.
    const double drawn = boundaryX(canvas, 16);
    canvas.performMotion(Motion::down, false);
    ASSERT_TRUE(canvas.goalColumn());
    EXPECT_NEAR(*canvas.goalColumn(), drawn, 1.0);
    // The body text runs from 28, after the hidden quote marker, to its newline at 73.
    EXPECT_EQ(selection(view), EditorSelection::caret(nearestTo(canvas, drawn, {28, 73})));
}

TEST_F(CanvasCaretMotionTest, VerticalMotionStopsAtTheBandUnlessItReachesTheDocumentsEnds) {
    CanvasWindow view(services);
    view.open("abc\ndef", Mode::sourceCode);
    auto& canvas = *view.canvas;
    // Taken as a copy: each case alters its own layout, and applyLayout replaces the canvas's
    // current one.
    const EditorLayoutResult laidOut = *canvas.layoutResultForTesting();
    struct Case {
        const char* label;
        ByteRange covered;
        bool withLines;
        uint64_t caret;
        Motion motion;
        uint64_t after;
    };
    // At a true document edge, up goes to 0 and down to 7. When the band stops short, as with {0,
    // 5}, more lines may lie beyond it, so the caret stays put. Without lines, line start and end
    // fall back to the document's ends (0 and 7, not 4 and 3), while vertical and page motions do
    // nothing.
    const Case cases[] = {
        {"up from the first line of a band at the start", laidOut.coveredRange, true, 2, Motion::up, 0},
        {"down from the last line of a band at the end", laidOut.coveredRange, true, 5, Motion::down, 7},
        {"up from a band starting later", {1, laidOut.coveredRange.upperBound}, true, 2, Motion::up, 2},
        {"down from a band ending earlier", {0, 5}, true, 5, Motion::down, 5},
        {"line start without lines", laidOut.coveredRange, false, 5, Motion::lineStart, 0},
        {"line end without lines", laidOut.coveredRange, false, 1, Motion::lineEnd, 7},
        {"up without lines", laidOut.coveredRange, false, 5, Motion::up, 5},
        {"page down without lines", laidOut.coveredRange, false, 1, Motion::pageDown, 1},
    };
    for (const Case& c : cases) {
        EditorLayoutResult layout = laidOut;
        layout.coveredRange = c.covered;
        if (!c.withLines) layout.lines.clear();
        canvas.applyLayout(layout, {}, std::nullopt);
        select(view, EditorSelection::caret(c.caret));
        // Each case must measure its own column; the canvas is shared by all of them.
        canvas.clearGoalColumn();
        canvas.performMotion(c.motion, false);
        EXPECT_EQ(selection(view), EditorSelection::caret(c.after)) << c.label;
    }
}

TEST_F(CanvasCaretMotionTest, PageMotionsMoveAScreenLessOneLine) {
    CanvasWindow view(services);
    std::string text;
    // Counting from 100 keeps the number at three digits, so each line is exactly 9 bytes with its
    // newline and line n starts at n * 9.
    for (int line = 0; line < 60; ++line) text += "line " + std::to_string(100 + line) + "\n";
    const uint64_t lineBytes = 9;
    view.open(text, Mode::sourceCode);
    auto& canvas = *view.canvas;
    const EditorLayoutResult laidOut = *canvas.layoutResultForTesting();
    const double visible = canvas.pageHeight(); // clear of the format bar's room
    EXPECT_EQ(visible, view.scrollView->documentVisibleRect().height());
    struct Case {
        double linesPerScreen;
        Motion motion;
        uint64_t fromLine;
        uint64_t toLine;
    };
    // The distance is the screen less one line, in whole lines: 20.5 - 1 = 19.5 gives 19, so 30
    // goes up to 11. With 2.5 lines it is 1. With 1.5 only half a line is left, yet the caret
    // still moves by one, so paging never stalls.
    const Case cases[] = {
        {20.5, Motion::pageDown, 0, 19},
        {20.5, Motion::pageUp, 30, 11},
        {2.5, Motion::pageDown, 0, 1},
        {1.5, Motion::pageUp, 5, 4},
    };
    for (const Case& c : cases) {
        // Every line as tall as the screen holds that many of.
        EditorLayoutResult layout = laidOut;
        // Layout heights are fixed point with 65536 units per point.
        const auto height = static_cast<int32_t>(visible / c.linesPerScreen * 65536);
        for (std::size_t k = 0; k < layout.lines.size(); ++k) {
            // Lines are restacked without gaps from 0. The position is widened to 64 bits before
            // multiplying, since many tall lines could pass the 32-bit range.
            layout.lines[k].y = static_cast<int64_t>(k) * height;
            layout.lines[k].height = height;
        }
        layout.totalHeightEstimate = static_cast<int64_t>(layout.lines.size()) * height;
        canvas.applyLayout(layout, {}, std::nullopt);
        select(view, EditorSelection::caret(c.fromLine * lineBytes));
        canvas.clearGoalColumn();
        canvas.performMotion(c.motion, false);
        EXPECT_EQ(selection(view), EditorSelection::caret(c.toLine * lineBytes)) << c.linesPerScreen;
    }
}

// A page is a screen less a line, measured in points: blank lines between
// paragraphs and a tall heading line make no page short. The text scrolls by
// as much as the caret moves, so the caret keeps its place on screen, and
// paging on reaches each end of the document.
TEST_F(CanvasCaretMotionTest, PagingScrollsAPageAndKeepsTheCaretsPlaceOnScreen) {
    CanvasWindow view(services, {800, 400});
    std::string text = "# Title\n\n";
    for (int paragraph = 0; paragraph < 80; ++paragraph)
        text += "Paragraph " + std::to_string(paragraph) + " with some words.\n\n";
    view.open(text);
    auto& canvas = *view.canvas;
    auto& scroll = *view.scrollView;
    const double page = canvas.pageHeight();
    // The caret's distance from the top of the visible area. It reads the selection and the scroll
    // origin afresh on each call, so it can be compared before and after a motion.
    const auto screenTop = [&] { return canvas.caretRect(selection(view).focus)->top() - scroll.clipOriginY(); };
    // Starts once at the tall heading and once in ordinary text, so the page size is checked
    // against both line heights.
    for (const uint64_t start : {uint64_t{0}, static_cast<uint64_t>(text.find("Paragraph 3 "))}) {
        SCOPED_TRACE(start);
        select(view, EditorSelection::caret(start));
        canvas.clearGoalColumn();
        scroll.scrollClipTo(QPointF(0, 0));
        const double before = screenTop();
        // Converts the fixed-point height to points, to compare with the scroll origin below.
        const double lineHeight = canvas.currentCaretLine(start)->height / 65536.0;
        canvas.performMotion(Motion::pageDown, false);
        // The scroll may fall short of a full page by less than two lines, because the caret lands
        // on whole lines, but it may not exceed a page, which would skip text.
        EXPECT_GT(scroll.clipOriginY(), page - 2 * lineHeight);
        EXPECT_LE(scroll.clipOriginY(), page);
        EXPECT_NEAR(screenTop(), before, 1.0);
        // Paging back must undo the scroll exactly, since the view began at the top.
        canvas.performMotion(Motion::pageUp, false);
        EXPECT_EQ(scroll.clipOriginY(), 0);
    }

    select(view, EditorSelection::caret(0));
    // The limit of 60 presses ends the loop if paging stops making progress; the check after it
    // then fails instead of hanging.
    for (int press = 0; press < 60 && selection(view).focus < text.size(); ++press)
        canvas.performMotion(Motion::pageDown, false);
    EXPECT_EQ(selection(view), EditorSelection::caret(text.size()));
    EXPECT_EQ(scroll.clipOriginY(), static_cast<double>(scroll.maximumOriginY()));
    const uint64_t title = text.find("Title"); // the heading's hidden marker holds no caret
    for (int press = 0; press < 60 && selection(view).focus > title; ++press) canvas.performMotion(Motion::pageUp, false);
    EXPECT_EQ(selection(view), EditorSelection::caret(title));
    EXPECT_EQ(scroll.clipOriginY(), 0);
}

TEST_F(CanvasCaretMotionTest, UpAndDownMoveBetweenTableRowsInTheSameColumn) {
    CanvasWindow view(services);
    //         0 2   6            22  26
    view.open("| A | B |\n|---|---|\n| 1 | 2 |\n");
    auto& canvas = *view.canvas;
    select(view, EditorSelection::caret(2));
    canvas.performMotion(Motion::down, false);
    const uint64_t below = selection(view).focus;
    // Either side of the "1" at 22 is accepted, as the nearest boundary depends on glyph widths.
    // Offsets 10 to 19 are the delimiter row, which the motion must pass over.
    EXPECT_TRUE(22 <= below && below <= 23) << below;
    // Starts after the "2" at 26, so moving up must land beside the "B" at 6, not in the first
    // column.
    select(view, EditorSelection::caret(27));
    canvas.clearGoalColumn();
    canvas.performMotion(Motion::up, false);
    const uint64_t above = selection(view).focus;
    EXPECT_TRUE(6 <= above && above <= 7) << above;
}

TEST_F(CanvasCaretMotionTest, ParagraphExtensionReachesTheNextLineEdgeAndKeepsTheAnchor) {
    struct Case {
        EditorSelection before;
        bool backward;
        EditorSelection after;
    };
    //   0    4    8
    // "one\ntwo\nthree"
    const Case cases[] = {
        {EditorSelection::caret(5), true, EditorSelection(5, 4)},
        {EditorSelection(5, 4), true, EditorSelection(5, 0)},
        {EditorSelection::caret(5), false, EditorSelection(5, 7)},
        {EditorSelection(5, 7), false, EditorSelection(5, 13)},
        {EditorSelection(6, 8), true, EditorSelection(8, 4)}, // passing the anchor: the old focus anchors
        {EditorSelection(6, 4), false, EditorSelection(4, 7)},
        {EditorSelection(6, 9), true, EditorSelection(6, 8)},
    };
    for (const Case& c : cases) {
        CanvasWindow view(services);
        view.open("one\ntwo\nthree", Mode::sourceCode);
        select(view, c.before);
        view.canvas->extendSelectionByParagraph(c.backward);
        EXPECT_EQ(selection(view), c.after) << c.before.anchor << ".." << c.before.focus;
    }
}

} // namespace
} // namespace velto
