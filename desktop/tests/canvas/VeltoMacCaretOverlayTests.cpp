/*
 * Checks when the canvas shows its blinking caret, where the caret stands and how its blink runs.
 * Most tests open a document, give the canvas focus in the active window, change something and
 * then read a snapshot of the overlay. The snapshot reports visibility, frame, opacity and blink
 * curve, while the overlay's animation object tells whether a blink was restarted or left running.
 * Focus has to come before the caret is expected, since an unfocused canvas or an inactive window
 * hides it.
 */
#include "desktop/tests/canvas/CanvasTestSupport.hpp"

#include <QVariantAnimation>

#include "desktop/canvas/VeltoMacCaretOverlayView.hpp"

namespace velto {
namespace {

using testing::CanvasServices;
using testing::CanvasWindow;
using Mode = VeltoMacCanvasView::Mode;

class CaretOverlayTest : public testing::CanvasTest {};

// A focused canvas in the active window with a caret on its first line.
void focus(CanvasWindow& view) {
    view.window.activateWindow();
    QApplication::setActiveWindow(&view.window);
    view.canvas->setFocus();
    // Focus and activation changes may arrive as events, so they are delivered here before a test
    // looks at the caret.
    QApplication::processEvents();
}

// A missing snapshot and a hidden caret both count as not showing.
bool caretShows(const VeltoMacCanvasView& canvas) {
    const auto snapshot = canvas.caretPresentationForTesting();
    return snapshot && snapshot->isVisible;
}

TEST_F(CaretOverlayTest, CaretShowsOnlyWhenEveryConditionHolds) {
    struct Case {
        const char* name;
        std::function<void(CanvasWindow&)> change;
        bool shows;
    };
    // The first row meets every condition, and each later row breaks just one of them, so a
    // failure names the condition that was missed. In the last row the window stays visible and
    // merely stops being active.
    const Case cases[] = {
        {"a caret in the focused canvas of the key window", [](CanvasWindow&) {}, true},
        {"a selection", [](CanvasWindow& view) { view.document->editPath().moveSelection({1, 3}); }, false},
        {"view mode", [](CanvasWindow& view) { view.canvas->setMode(Mode::view); }, false},
        {"not first responder", [](CanvasWindow& view) { view.canvas->clearFocus(); }, false},
        {"a visible window that is not key",
         [](CanvasWindow&) {
             QApplication::setActiveWindow(nullptr);
             QApplication::processEvents();
         },
         false},
    };
    for (const Case& c : cases) {
        CanvasServices services;
        CanvasWindow view(services);
        view.open("alpha beta\n\ngamma");
        focus(view);
        view.document->editPath().moveSelection(EditorSelection::caret(2));
        c.change(view);
        // Called after the change because restarting is the strongest request to show the caret,
        // and even that must not override a broken condition.
        view.canvas->restartCaretBlink();
        EXPECT_EQ(caretShows(*view.canvas), c.shows) << c.name;
    }
}

// Wherever the caret stands, empty document and blank lines included, it
// shows as tall as the body text typed there would be.
TEST_F(CaretOverlayTest, TheCaretShowsOnEveryLineAsTallAsTheTextTypedThere) {
    // Each call builds its own window, so frames from different texts share no state. They stay
    // comparable because the windows are set up alike. A caret that does not show gives no frame.
    const auto frameIn = [](std::string_view text, uint64_t caret) -> std::optional<QRectF> {
        CanvasServices services;
        CanvasWindow view(services);
        view.open(text);
        focus(view);
        view.document->editPath().moveSelection(EditorSelection::caret(caret));
        view.canvas->restartCaretBlink();
        if (!caretShows(*view.canvas)) return std::nullopt;
        return view.canvas->caretPresentationForTesting()->frame;
    };
    // The reference height comes from a caret inside ordinary body text.
    const std::optional<QRectF> text = frameIn("alpha", 2);
    ASSERT_TRUE(text);
    struct Case {
        const char* name;
        std::string_view text;
        uint64_t caret;
    };
    // The offsets are bytes. "# Heading" and its newline fill 0 to 9, so 10 is the empty line
    // after them. In the last row the newlines sit at 5, 6 and 7, so 7 is the second of the two
    // blank lines.
    const Case cases[] = {
        {"an empty document", "", 0},
        {"the empty last line after a heading", "# Heading\n", 10},
        {"the empty last line after a paragraph", "alpha\n", 6},
        {"a blank line between paragraphs", "alpha\n\n\nbeta", 7},
    };
    for (const Case& c : cases) {
        const std::optional<QRectF> frame = frameIn(c.text, c.caret);
        EXPECT_TRUE(frame) << c.name;
        if (frame) {
            EXPECT_NEAR(frame->height(), text->height(), 0.01) << c.name;
        }
    }

    // Below a heading, the caret stays clear of the heading's rule.
    CanvasServices services;
    CanvasWindow view(services);
    view.open("# Heading\n");
    const auto& rules = view.canvas->layoutResultForTesting()->headingRules;
    ASSERT_EQ(rules.size(), 1u);
    // Line positions are fixed-point numbers with 16 fractional bits, so a stored 98304 means 1.5.
    // The top margin and the theme's offset bring the rule into the same coordinates as the caret
    // frame.
    const double rule = view.canvas->topMargin() + rules[0].lineBottom / 65536.0 +
                        view.canvas->themeDefinition().rhythm.headingRuleOffset;
    const std::optional<QRectF> below = frameIn("# Heading\n", 10);
    ASSERT_TRUE(below);
    EXPECT_GE(below->top(), rule + 0.5);
}

TEST_F(CaretOverlayTest, PreviewCanvasShowsNoCaret) {
    CanvasServices services;
    CanvasWindow view(services);
    // The preview is applied before opening. The canvas is then focused like any other, so only
    // its being a preview can keep the caret hidden.
    view.canvas->applyPreview(VeltoThemeName::veltoLight, 15, UINT64_MAX, 1);
    view.open("alpha");
    focus(view);
    view.canvas->restartCaretBlink();
    EXPECT_FALSE(caretShows(*view.canvas));
}

TEST_F(CaretOverlayTest, CollapsingASelectionShowsTheCaretWithAFreshBlink) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("alpha beta");
    focus(view);
    view.canvas->moveSelection({1, 4});
    // The test reports the selection change itself after moving the selection; the overlay is
    // expected to be up to date as soon as this returns.
    view.canvas->selectionDidChange();
    EXPECT_FALSE(caretShows(*view.canvas));
    view.canvas->moveSelection(EditorSelection::caret(4));
    view.canvas->selectionDidChange();
    const auto snapshot = view.canvas->caretPresentationForTesting();
    ASSERT_TRUE(snapshot && snapshot->isVisible);
    EXPECT_TRUE(snapshot->hasCompositorAnimation);
    EXPECT_EQ(snapshot->opacity, 1);
    // No events run between the collapse and this check, so a blink that was just started still
    // stands at 0 and full opacity.
    EXPECT_EQ(view.canvas->caretOverlayForTesting()->animation()->currentTime(), 0);
    EXPECT_EQ(snapshot->frame, *view.canvas->caretRect(4));
    // The curve holds at full, falls to nothing, holds there and rises again. Starting and ending
    // at 1 lets the cycle repeat without a jump.
    EXPECT_EQ(snapshot->values, (std::vector<double>{1, 1, 0, 0, 1}));
    EXPECT_EQ(snapshot->duration, 1.0);
    EXPECT_TRUE(snapshot->usesLinearTiming);
}

TEST_F(CaretOverlayTest, UpdatesWithoutRestartKeepTheRunningBlink) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("alpha beta");
    focus(view);
    view.canvas->restartCaretBlink();
    auto* overlay = view.canvas->caretOverlayForTesting();
    QVariantAnimation* animation = overlay->animation();
    ASSERT_NE(animation, nullptr);
    // Moved away from 0 so that a restarted blink can be told from one left running.
    animation->setCurrentTime(300);
    for (int update = 0; update < 3; ++update) view.canvas->updateCaretOverlay(false);
    EXPECT_EQ(overlay->animation(), animation);
    EXPECT_EQ(animation->currentTime(), 300);
    view.canvas->restartCaretBlink();
    // The overlay is asked again because a restart may replace the animation object; the earlier
    // pointer is no longer relied on.
    ASSERT_NE(overlay->animation(), nullptr);
    EXPECT_EQ(overlay->animation()->currentTime(), 0);
}

// What moves the caret without a new layout (the typed range showing its
// markup, a table scrolled sideways, another mode) moves its rectangle as a
// caret placed afresh on the same layout stands.
TEST_F(CaretOverlayTest, TheCaretRectangleFollowsWhatMovesItWithoutALayout) {
    CanvasServices services;
    // The narrow window and the forty columns together make the table overflow, which the sideways
    // scroll below depends on.
    CanvasWindow view(services, {500, 600});
    // A table of forty columns, wider than the view.
    std::string text = "Some *text* here\n\n|";
    for (int column = 0; column < 40; ++column) text += " h" + std::to_string(column) + " |";
    text += "\n|";
    for (int column = 0; column < 40; ++column) text += "---|";
    text += "\n|";
    for (int column = 0; column < 40; ++column) text += " c" + std::to_string(column) + " |";
    text += "\n";
    view.open(text);
    focus(view);
    VeltoMacCanvasView& canvas = *view.canvas;
    auto& path = view.document->editPath();
    const auto place = [&](uint64_t caret) {
        canvas.moveSelection(EditorSelection::caret(caret));
        canvas.selectionDidChange();
        return caret;
    };
    // Measured before the letter is typed. That letter pushes the later text one byte on, so cell
    // + 1 is where the cell's leading space begins in the edited document.
    const uint64_t cell = text.find(" c30 ");
    struct Step {
        const char* name;
        std::function<uint64_t()> change; // answers the caret
    };
    // The steps run in order on one canvas, each starting from the state the previous one left.
    // The emphasis covers bytes 5 to 11, so caret 8 lies inside it, and typing one letter there
    // moves the caret to 9.
    const Step steps[] = {
        {"in the emphasis", [&] { return place(8); }},
        {"the typed range shows its markup", [&] { path.beginInputting({5, 11}); return uint64_t{8}; }},
        {"typing ended", [&] { path.endInputting(); return uint64_t{8}; }},
        {"a letter typed",
         [&] {
             EXPECT_TRUE(canvas.applyEditPlan({{ByteEdit{{8, 8}, {'x'}}}, EditorSelection::caret(9)}));
             return uint64_t{9};
         }},
        {"in a wide table", [&] { return place(cell + 1); }},
        {"the table scrolled sideways",
         [&] {
             // A table that did not scroll would leave the caret where it was and prove nothing,
             // so a result above zero is required.
             EXPECT_GT(canvas.scrollTableForTesting(canvas.layoutResultForTesting()->tables.front().blockRange, 40), 0);
             return cell + 1;
         }},
        {"source code mode", [&] { canvas.setMode(Mode::sourceCode); return place(cell + 1); }},
    };
    for (const Step& step : steps) {
        const uint64_t caret = step.change();
        canvas.updateCaretOverlay(false);
        ASSERT_TRUE(canvas.layoutResultForTesting()) << step.name;
        // The expected rectangle is computed from the current layout and concealed ranges, both
        // read after the step. A rectangle remembered from before the step would differ from it.
        const auto fresh = canvas.caretRect(*canvas.layoutResultForTesting(), caret, canvas.concealedRanges());
        ASSERT_TRUE(fresh) << step.name;
        EXPECT_EQ(canvas.caretRect(caret), fresh) << step.name;
    }
}

TEST_F(CaretOverlayTest, FrozenTimesGiveTheCurveOpacities) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("alpha beta");
    focus(view);
    // The values fit a one-second cycle that holds for 0.5, fades for 0.125, stays dark for 0.25
    // and returns over 0.125. At 0.55 the fade is 0.05 of 0.125 along, leaving 0.6; at 0.9375 the
    // return is halfway, giving 0.5.
    for (auto [seconds, opacity] : {std::pair{0.55, 0.6}, {0.7, 0.0}, {0.9375, 0.5}, {0.2, 1.0}}) {
        view.canvas->setCaretBlinkElapsedForTesting(seconds);
        const auto snapshot = view.canvas->caretPresentationForTesting();
        ASSERT_TRUE(snapshot && snapshot->isVisible);
        EXPECT_NEAR(snapshot->opacity, opacity, 1e-9) << seconds;
        EXPECT_FALSE(snapshot->hasCompositorAnimation);
    }
    // Clearing the frozen time hands the blink back to the running animation.
    view.canvas->setCaretBlinkElapsedForTesting(std::nullopt);
    EXPECT_TRUE(view.canvas->caretPresentationForTesting()->hasCompositorAnimation);
}

TEST_F(CaretOverlayTest, ADegenerateCycleGivesASteadyCaret) {
    VeltoMacCaretOverlayView overlay(nullptr);
    // With no phase lasting any time there is nothing to animate, so the caret stays fully opaque.
    // The timeline is still kept, which tells a steady caret from a hidden one.
    overlay.beginBlinking(VeltoCaretBlinkTimeline(0, 0, 0, 0));
    EXPECT_EQ(overlay.animation(), nullptr);
    EXPECT_EQ(overlay.alpha(), 1);
    EXPECT_TRUE(overlay.timeline);
    overlay.beginBlinking(VeltoCaretBlinkTimeline(0.5, 0.125, 0.25, 0.125));
    EXPECT_NE(overlay.animation(), nullptr);
    // Hiding drops both the animation and the timeline.
    overlay.hideCaret();
    EXPECT_EQ(overlay.animation(), nullptr);
    EXPECT_FALSE(overlay.timeline);
}

TEST_F(CaretOverlayTest, ScrollingTheCaretAwayHidesItAndBackRestartsTheBlink) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open(testing::mixedDocument(20'000));
    focus(view);
    view.canvas->restartCaretBlink();
    ASSERT_TRUE(caretShows(*view.canvas));
    // Nothing asks the overlay to update after either scroll, so scrolling itself must hide the
    // caret and bring it back. On return the blink starts at 0 instead of resuming midway, where
    // the caret could be dark.
    view.scrollView->scrollClipTo(QPointF(0, 2000));
    EXPECT_FALSE(caretShows(*view.canvas));
    view.scrollView->scrollClipTo(QPointF(0, 0));
    ASSERT_TRUE(caretShows(*view.canvas));
    EXPECT_EQ(view.canvas->caretOverlayForTesting()->animation()->currentTime(), 0);
}

} // namespace
} // namespace velto
