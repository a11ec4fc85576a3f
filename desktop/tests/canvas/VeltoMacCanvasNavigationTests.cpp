/*
 * Checks where the caret and the scrolled view end up when the canvas is sent to a place in the
 * source: by an outline action, a byte offset, a heading slug, a range to reveal or a moved
 * selection. A test opens text in a window of its own, makes its request on the canvas, then reads
 * the selection from the document's edit path or measures lines against the scroll view's clip.
 * Offsets are bytes into the source, so expected numbers come from counting the test text. A far
 * jump may still be seeking when the call returns, so the scheduler must run until it ends.
 */
#include "desktop/tests/canvas/CanvasTestSupport.hpp"

#include <QAction>

#include "desktop/canvas/chrome/VeltoMacFormatBar.hpp"

namespace velto {
namespace {

using testing::CanvasServices;
using testing::CanvasWindow;
using Mode = VeltoMacCanvasView::Mode;

class CanvasNavigationTest : public testing::CanvasTest {};

// The bad senders are a null, an object that is no action, an action holding a string and an
// action holding nothing. Loose conversion would show: "5" read as a number would move the caret
// off 0, and an empty value read as 0 would land past the first heading's "# ", at 2.
TEST_F(CanvasNavigationTest, OutlineSendersThatAreNotNumberedActionsDoNothing) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("# One\n\ntext\n\n# Two\n");
    auto& canvas = *view.canvas;
    QObject plain;
    QAction text;
    text.setData(QString("5"));
    QAction empty;
    for (QObject* sender : std::initializer_list<QObject*>{nullptr, &plain, &text, &empty}) {
        canvas.jumpToOutlineEntry(sender);
        EXPECT_EQ(view.document->editPath().selection(), EditorSelection::caret(0));
    }
    QAction numbered;
    // The first heading takes bytes 0 to 4, "text" 7 to 10, and line feeds the rest up to 12, so
    // the second heading's "#" is byte 13. The value is stored as a quint64, the type that tells
    // this action from the string one above.
    numbered.setData(QVariant::fromValue<quint64>(13));
    canvas.jumpToOutlineEntry(&numbered);
    // The caret goes past the heading's hidden "# " to its first shown character.
    EXPECT_EQ(view.document->editPath().selection(), EditorSelection::caret(15));
}

TEST_F(CanvasNavigationTest, AnOffsetPastTheEndIsClamped) {
    CanvasServices services;
    CanvasWindow view(services);
    // The source is 5 + 2 + 4 = 11 bytes long, so the clamped caret is 11. Source-code mode hides
    // no markup, which leaves the caret exactly on the clamped offset.
    view.open("alpha\n\nbeta", Mode::sourceCode);
    view.canvas->navigate(1'000'000);
    EXPECT_EQ(view.document->editPath().selection(), EditorSelection::caret(11));
}

TEST_F(CanvasNavigationTest, FarNavigationCompletesThroughTheSeeksRetries) {
    CanvasServices services;
    services.steppingClock = true; // every bounded seek stops after one slice
    CanvasWindow view(services);
    const std::string text = testing::mixedDocument(8 << 20);
    view.open(text);
    const uint64_t target = text.size() - 1000;
    view.canvas->navigate(target);
    // The pass limit turns a seek that never finishes into a failed expectation instead of a hung
    // test run.
    for (int pass = 0; pass < 100'000 && view.canvas->isSeeking(); ++pass) services.scheduler().runDue();
    EXPECT_FALSE(view.canvas->isSeeking());
    const uint64_t caret = view.document->editPath().selection().focus;
    // The caret may settle a little before the target but not after it, and less than 100 bytes
    // away.
    EXPECT_LE(caret, target);
    EXPECT_GT(caret + 100, target);
    const auto top = view.lineTopInViewport(caret);
    ASSERT_TRUE(top);
    // The line's top must lie within the clip, with one unit of slack above for rounding.
    EXPECT_GE(*top, -1);
    EXPECT_LE(*top, view.scrollView->clipBounds().height());
}

TEST_F(CanvasNavigationTest, RevealingTheLastLineGrowsTheCanvasAndClearingRestoresIt) {
    CanvasServices services;
    CanvasWindow view(services, {800, 300});
    std::string text;
    for (int i = 0; i < 12; ++i) text += "Line " + std::to_string(i) + "\n\n";
    view.open(text);
    auto& canvas = *view.canvas;
    const double natural = canvas.naturalFrameHeight();
    EXPECT_NEAR(canvas.frameHeight(), natural, 0.5);
    canvas.revealSourceRange({text.size() - 3, text.size() - 2});
    EXPECT_GT(canvas.revealBottomPadding(), 0);
    EXPECT_GT(canvas.frameHeight(), natural + 0.5);
    const auto top = view.lineTopInViewport(text.size() - 3);
    ASSERT_TRUE(top);
    // A revealed line is placed about a third of the way down. The last line has too little text
    // below it to scroll that far, which is why the frame had to grow by the bottom padding.
    EXPECT_NEAR(*top, view.scrollView->clipBounds().height() / 3, 30);
    canvas.clearRevealBottomPadding();
    EXPECT_EQ(canvas.revealBottomPadding(), 0);
    const auto& layout = *canvas.layoutResultForTesting();
    // Layout heights are fixed point, 65536 to one unit, so the estimate is divided before
    // scaling. Adding a margin above and below, with a floor of 200, gives the frame height that
    // must return once the padding is gone.
    EXPECT_NEAR(canvas.frameHeight(),
                std::max(layout.totalHeightEstimate / 65536.0 * canvas.pageScale() + 2 * canvas.topMargin(), 200.0),
                0.5);
}

TEST_F(CanvasNavigationTest, AVisibleLineNeitherScrollsNorChangesThePadding) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("alpha\n\nbeta\n\ngamma");
    auto& canvas = *view.canvas;
    const double origin = view.scrollView->clipOriginY();
    // "beta" is bytes 7 to 11 and the source ends at 18. All three ranges are already on screen,
    // so neither the clip origin nor the padding may change.
    for (ByteRange range : {ByteRange{7, 7}, ByteRange{7, 11}, ByteRange{18, 18}}) {
        canvas.revealSourceRange(range); // empty, ordinary, and at the very end
        EXPECT_EQ(view.scrollView->clipOriginY(), origin);
        EXPECT_EQ(canvas.revealBottomPadding(), 0);
    }
}

TEST_F(CanvasNavigationTest, HeadingSlugsNavigateOrBeep) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("# First\n\ntext\n\n## Second Part\n\nmore");
    auto& canvas = *view.canvas;
    canvas.navigateToHeadingSlug("second-part");
    EXPECT_EQ(view.document->editPath().selection(), EditorSelection::caret(18)); // after the hidden "## "
    // The count is compared with this baseline, so the test does not depend on beeps made earlier.
    // The second expectation reuses it: a lookup in the hidden window must leave the total at one
    // more.
    const int beeps = services.beeps;
    canvas.navigateToHeadingSlug("missing");
    EXPECT_EQ(services.beeps, beeps + 1);
    view.window.hide();
    canvas.navigateToHeadingSlug("missing");
    EXPECT_EQ(services.beeps, beeps + 1); // only in a visible window
}

TEST_F(CanvasNavigationTest, ACaretMovedBelowTheViewIsBroughtIntoView) {
    CanvasServices services;
    CanvasWindow view(services);
    const std::string text = testing::mixedDocument(200'000);
    view.open(text);
    auto& canvas = *view.canvas;
    const uint64_t caret = 150'000;
    canvas.moveSelection(EditorSelection::caret(caret));
    canvas.selectionDidChange();
    const auto top = view.lineTopInViewport(caret);
    ASSERT_TRUE(top);
    EXPECT_GE(*top, 0);
    EXPECT_LE(*top, view.scrollView->clipBounds().height());
}

// The format bar floats over the bottom inset of the scroll view: typing
// down past the bottom of the view keeps the caret line clear of it, while
// without the bar the caret still reaches the view's bottom edge.
TEST_F(CanvasNavigationTest, TypingAtTheEndKeepsTheCaretAboveTheBottomInset) {
    // Both passes build their own services and window, so the hidden bar of the second cannot
    // affect the first.
    for (const bool bar : {true, false}) {
        SCOPED_TRACE(bar ? "with the format bar" : "without the format bar");
        CanvasServices services;
        CanvasWindow view(services, {800, 300});
        std::string text;
        for (int i = 0; i < 30; ++i) text += "Line " + std::to_string(i) + "\n\n";
        view.open(text);
        auto& canvas = *view.canvas;
        auto& scroll = *view.scrollView;
        if (!bar) {
            VeltoMacChromeVisibility visibility = canvas.chromeVisibility();
            visibility.selectionBar = false;
            canvas.applyChromeVisibility(visibility);
        }
        const double inset = scroll.contentInsets().bottom();
        const double lineHeight = canvas.measurer().lineHeight(EditorTextStyle::body) / 65536.0;
        EXPECT_EQ(inset > 0, bar);
        if (bar) {
            // The inset has to cover the bar and leave room for a whole body line above it, less
            // half a unit for rounding.
            EXPECT_GE(inset, VeltoMacFormatBar::documentBottomOcclusion + lineHeight - 0.5);
        }
        // The lowest point the caret may reach, measured from the top of the clip. Without the bar
        // the inset is 0 and this is the clip's full height.
        const double limit = scroll.clipBounds().height() - inset;

        canvas.moveSelection(EditorSelection::caret(text.size()));
        canvas.selectionDidChange();
        for (int typed = 0; typed < 8; ++typed) {
            SCOPED_TRACE(typed);
            // Line feeds and words alternate, so the eight steps cover a caret on a fresh empty
            // line as well as one after text, four times each.
            canvas.insertText(typed % 2 == 0 ? "\n" : "More");
            const auto caret = canvas.caretRect(view.document->editPath().selection().focus);
            ASSERT_TRUE(caret);
            // caretRect answers in document coordinates; taking off the clip origin gives the
            // position on screen.
            const double bottom = caret->bottom() - scroll.clipOriginY();
            EXPECT_GE(caret->top() - scroll.clipOriginY(), 0);
            EXPECT_LE(bottom, limit);
            // The least scroll: the caret line stays near the bottom.
            EXPECT_GT(bottom, limit - 3 * lineHeight);
        }
    }
}

} // namespace
} // namespace velto
