/*
 * Checks where the canvas puts its caret for a source offset: which layout line it picks, what
 * rectangle it gives there, and when it gives none. The tests open short documents in a
 * CanvasWindow and ask either for the caret in the current layout or for the caret in a copy of
 * that layout whose line ranges they have changed. The changed copies set up gaps, missing blanks
 * and late starts directly, so those cases don't depend on how the layout engine splits text.
 */
#include "desktop/tests/canvas/CanvasTestSupport.hpp"

#include <QKeyEvent>

#include <cmath>

namespace velto {
namespace {

using testing::CanvasServices;
using testing::CanvasWindow;
using Mode = VeltoMacCanvasView::Mode;

class CanvasCaretTest : public testing::CanvasTest {};

// Vertical values are fixed point, 65536 to one unit, so 20 * 65536 is a height of 20. The source
// and block ranges are the same here.
EditorDisplayLine lineOver(uint64_t lower, uint64_t upper, int64_t y) {
    EditorDisplayLine line;
    line.sourceRange = {lower, upper};
    line.blockRange = {lower, upper};
    line.y = y;
    line.height = 20 * 65536;
    return line;
}

TEST_F(CanvasCaretTest, CaretLinePrefersTheEarlierLineAndTheLineBeforeAGap) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("x", Mode::sourceCode);
    EditorLayoutResult layout = *view.canvas->layoutResultForTesting();
    // The first two lines touch at 20, and offsets between 30 and 40 belong to no line. Caret 20
    // therefore fits two lines and caret 35 fits none.
    layout.lines = {lineOver(10, 20, 0), lineOver(20, 30, 20 * 65536), lineOver(40, 50, 40 * 65536)};
    struct Case {
        uint64_t caret;
        uint64_t lineStart;
    };
    const Case cases[] = {
        {5, 10},  // before every line: the first
        {10, 10}, // a line's start
        {20, 10}, // touching lines: the earlier one
        {25, 20},
        {35, 20}, // in the gap: the line before it
        {50, 40}, // the last line's end
        {90, 40}, // past every line: the last
    };
    for (const Case& c : cases) {
        const auto line = VeltoMacCanvasView::caretLine(layout, c.caret);
        ASSERT_TRUE(line) << c.caret;
        EXPECT_EQ(line->sourceRange.lowerBound, c.lineStart) << c.caret;
    }
    layout.lines.clear();
    EXPECT_FALSE(VeltoMacCanvasView::caretLine(layout, 3));
}

TEST_F(CanvasCaretTest, CaretStandsOnGlyphBoundariesAndAfterTrailingBlanks) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("alpha beta\n\nsecond", Mode::sourceCode);
    auto& canvas = *view.canvas;
    const auto start = canvas.caretRect(0);
    const auto inside = canvas.caretRect(5);
    const auto end = canvas.caretRect(10);
    ASSERT_TRUE(start && inside && end);
    EXPECT_LT(start->x(), inside->x());
    EXPECT_LT(inside->x(), end->x());
    EXPECT_EQ(start->width(), canvas.themeDefinition().rhythm.caretWidth);
    EXPECT_GT(start->height(), 0);
    // The caret's left edge sits half its width before the boundary.
    EXPECT_NEAR(start->x() + start->width() / 2, canvas.originX(*canvas.currentCaretLine(0)), 1e-9);

    // A line whose range leaves out the blanks after it: each space or tab
    // before the caret moves it one space width on.
    for (const char* text : {"word   ", "word\t\t\t", "word \t "}) {
        CanvasWindow blank(services);
        blank.open(text, Mode::sourceCode);
        EditorLayoutResult layout = *blank.canvas->layoutResultForTesting();
        // Must hold before the resize below, which would otherwise add a default line to an empty
        // list.
        ASSERT_FALSE(layout.lines.empty());
        layout.lines.resize(1);
        // Offsets 4 to 7 are the three blanks, now outside the line, so caret 7 must stand three
        // space widths right of caret 4. A tab counts as one space here, not as a jump to a tab
        // stop.
        layout.lines[0].sourceRange = {0, 4};
        const double space = blank.canvas->measurer().spaceWidth(layout.lines[0].style) / 65536.0;
        const auto atEnd = blank.canvas->caretRect(layout, 4, {});
        const auto after = blank.canvas->caretRect(layout, 7, {});
        ASSERT_TRUE(atEnd && after) << text;
        EXPECT_NEAR(after->x() - atEnd->x(), 3 * space, 1e-6) << text;
        EXPECT_EQ(after->y(), atEnd->y()) << text;
    }
}

TEST_F(CanvasCaretTest, CaretBeforeEveryLineStandsAtTheFirstLinesStart) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("alpha\n\nbeta", Mode::sourceCode);
    EditorLayoutResult layout = *view.canvas->layoutResultForTesting();
    for (auto& line : layout.lines) {
        line.sourceRange.lowerBound += 3;
        // Moving only the start could leave a short line, such as the empty second one, ending
        // before it begins.
        line.sourceRange.upperBound = std::max(line.sourceRange.upperBound, line.sourceRange.lowerBound);
    }
    const auto before = view.canvas->caretRect(layout, 0, {});
    const auto atStart = view.canvas->caretRect(layout, 3, {});
    ASSERT_TRUE(before && atStart);
    EXPECT_EQ(*before, *atStart);
}

TEST_F(CanvasCaretTest, SuperscriptCaretIsShorterAndRaisedWithItsRun) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("base x<sup>sup</sup> end");
    auto& canvas = *view.canvas;
    const auto body = canvas.caretRect(2);
    // The tag "<sup>" fills offsets 6 to 10, so 12 lies between the "s" and the "u".
    const auto raised = canvas.caretRect(12); // inside "sup"
    ASSERT_TRUE(body && raised);
    EXPECT_LT(raised->height(), body->height());
    EXPECT_LT(raised->y(), body->y());
}

// The caret of a list item typed empty stands where its first character will.
TEST_F(CanvasCaretTest, AnEmptyItemsCaretStandsWhereItsTextWillStart) {
    const auto type = [](QWidget* widget, const QString& text) {
        for (QChar character : text) {
            // The key code is 0, so the character travels only in the event's text. One event per
            // character lets the canvas react to the prefix as it is typed.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
            QApplication::sendEvent(widget, &press);
        }
    };
    for (const char* prefix : {"- [ ] ", "- ", "1. ", "> - [ ] "}) {
        SCOPED_TRACE(prefix);
        CanvasServices services;
        CanvasWindow view(services);
        view.open("");
        view.canvas->setFocus();
        type(view.canvas, QString::fromUtf8(prefix));
        const uint64_t caret = std::string_view(prefix).size();
        ASSERT_EQ(view.document->editPath().selection(), EditorSelection::caret(caret));
        const auto empty = view.canvas->caretRect(caret);
        type(view.canvas, "x");
        // Asks for the same offset as before, now the left edge of the "x", not for the caret's
        // new place after it.
        const auto typed = view.canvas->caretRect(caret);
        ASSERT_TRUE(empty && typed);
        EXPECT_NEAR(empty->left(), typed->left(), 0.5);
        EXPECT_DOUBLE_EQ(empty->top(), typed->top());
    }
}

TEST_F(CanvasCaretTest, NoLayoutOrNoEditPathGivesNoCaret) {
    CanvasServices services;
    CanvasWindow view(services);
    EXPECT_FALSE(view.canvas->caretRect(0)); // never configured: no layout
    view.open("text", Mode::sourceCode);
    // Copied while the document is still attached, so the last check has a valid layout and only
    // the edit path is missing.
    const EditorLayoutResult layout = *view.canvas->layoutResultForTesting();
    view.canvas->configure(nullptr);
    EXPECT_FALSE(view.canvas->caretRect(layout, 0, {}));
}

} // namespace
} // namespace velto
