/*
 * Checks the work the canvas does after its text changes: parsing and laying out once per edit,
 * ending the markup being typed, reconciling checkpoints later, and taking over another document's
 * edit path. Edits go in as plans through the canvas, or the edit path is set up directly and the
 * refresh called by hand. Counters of parses, layouts, beeps and suspect checkpoints then show
 * what ran. Delayed work depends on the scheduler's clock, which the tests advance themselves, so
 * the order of edits and advances decides what has run when an expectation is read.
 */
#include "desktop/tests/canvas/CanvasTestSupport.hpp"

#include "editor/editing/EditorTypingCommands.hpp"

namespace velto {
namespace {

using testing::CanvasServices;
using testing::CanvasWindow;
using testing::EditingDocument;
using Mode = VeltoMacCanvasView::Mode;

class CanvasRefreshTest : public testing::CanvasTest {};

// Builds a plan that replaces the empty range at `at`, so nothing is removed, and leaves the caret
// after the new bytes. For example, four bytes inserted at 0 leave the caret at 4. It does not
// check `at` against the source; applying the plan does that.
EditPlan insertion(std::string_view text, uint64_t at) {
    return EditorTypingCommands::literalReplacement({at, at}, std::vector<uint8_t>(text.begin(), text.end()),
                                                    EditorSelection::caret(at + text.size()),
                                                    UndoCoalescingClass::typing);
}

// A construct the edit finished ends its typing within the one band parse of
// the refresh, and is laid out as a canvas that never typed it lays it out.
TEST_F(CanvasRefreshTest, TypedListMarkerEndsInputtingOnlyWithATrailingBlank) {
    struct Case {
        const char* text;
        bool ends;
        uint64_t caret = UINT64_MAX; // the end
        ByteRange inputting = {0, UINT64_MAX};
    };
    // A marker counts as finished once a space or tab follows it, so "-" and "1." alone keep the
    // inputting range. In the last case "**bold**" is bytes 2 to 10 and the caret at 11 is already
    // past it, though the inputting range runs on to 12.
    for (const Case& c : {Case{"- ", true}, Case{"2. ", true}, Case{"* ", true}, Case{"-\t", true}, Case{"3)\t", true},
                          Case{"-", false}, Case{"1.", false}, Case{"a **bold** b", true, 11, {2, 12}}}) {
        CanvasServices services;
        CanvasWindow view(services);
        view.open(c.text);
        const uint64_t end = view.document->source->byteCount();
        // The default caret and upper bound are the largest 64-bit value, so taking the minimum
        // with the byte count turns them into the end of the source.
        const uint64_t caret = std::min(c.caret, end);
        view.document->editPath().moveSelection(EditorSelection::caret(caret));
        view.document->editPath().beginInputting({c.inputting.lowerBound, std::min(c.inputting.upperBound, end)});
        // Opening the document may already have parsed and laid out, so the counts are taken here
        // and only the difference made by the refresh is checked.
        const auto parses = view.canvas->parseCount();
        const auto layouts = view.canvas->layoutCount();
        view.canvas->refreshAfterEdit();
        EXPECT_EQ(view.canvas->parseCount() - parses, 1) << c.text;
        EXPECT_EQ(view.canvas->layoutCount() - layouts, 1) << c.text;
        EXPECT_EQ(view.document->editPath().inputting().has_value(), !c.ends) << c.text;
        if (!c.ends) continue;
        // The reference canvas has services of its own and the same text and caret, but no
        // inputting range. Equal layouts and concealed ranges then mean that ending the typing
        // left no trace in what is shown.
        CanvasServices freshServices;
        CanvasWindow fresh(freshServices);
        fresh.open(c.text);
        fresh.document->editPath().moveSelection(EditorSelection::caret(caret));
        fresh.canvas->refreshAfterEdit();
        ASSERT_TRUE(view.canvas->layoutResultForTesting() && fresh.canvas->layoutResultForTesting());
        EXPECT_TRUE(*view.canvas->layoutResultForTesting() == *fresh.canvas->layoutResultForTesting()) << c.text;
        EXPECT_EQ(view.canvas->concealedRanges(), fresh.canvas->concealedRanges()) << c.text;
    }
}

TEST_F(CanvasRefreshTest, FinishedConstructKeepsItsMarkupUntilTheCaretPassesItsEnd) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("a **bold** b");
    auto& path = view.document->editPath();
    path.moveSelection(EditorSelection::caret(10)); // at the end of "**bold**"
    path.beginInputting({2, 12});
    view.canvas->refreshAfterEdit();
    EXPECT_TRUE(path.inputting());
    path.moveSelection(EditorSelection::caret(11));
    // Inputting is begun again with the same range before the second refresh, so the caret's step
    // from 10 to 11 is the difference that ends it.
    path.beginInputting({2, 12});
    view.canvas->refreshAfterEdit();
    EXPECT_FALSE(path.inputting());
}

// A far seek plants checkpoints all through the document; an opening fence
// typed before them leaves every later one suspect, and no parse converges.
void openWithCheckpointsEverywhere(CanvasServices& services, CanvasWindow& view) {
    view.open(testing::mixedDocument(3 << 20));
    // Scrolling to the frame's full height asks for the end of the document. Each seek has to
    // finish before the next scroll, or the passage through the middle would be cut short and its
    // checkpoints missed.
    view.scrollView->scrollClipTo(QPointF(0, view.canvas->frameHeight()));
    view.canvas->finishSeekingForTesting();
    view.scrollView->scrollClipTo(QPointF(0, 0));
    view.canvas->finishSeekingForTesting();
    // Lets delayed work left by opening and seeking run now, so it cannot fire in the middle of a
    // test's own timing.
    services.scheduler().advance(1);
}

TEST_F(CanvasRefreshTest, ReconcilingRunsOnce0Point2SecondsAfterTheLastOfManyEdits) {
    CanvasServices services;
    CanvasWindow view(services);
    openWithCheckpointsEverywhere(services, view);
    auto& canvas = *view.canvas;
    ASSERT_TRUE(canvas.applyEditPlan(insertion("```\n", 0)));
    for (int edit = 1; edit < 10; ++edit) {
        // The nine later edits come 0.015 seconds apart, the last one 0.135 seconds after the
        // fence. They go in at 4, just behind the fence's four bytes, so the fence itself stays as
        // it was.
        services.scheduler().advance(0.015);
        ASSERT_TRUE(canvas.applyEditPlan(insertion("x", 4)));
    }
    const auto suspects = canvas.suspectCheckpointCount();
    ASSERT_GT(suspects, 0);
    // This is 0.325 seconds after the first edit but 0.19 after the last. A delay counted from the
    // first would have run by now; the next 0.02 brings the last edit to 0.21 and past the 0.2
    // delay.
    services.scheduler().advance(0.19);
    EXPECT_EQ(canvas.suspectCheckpointCount(), suspects); // pushed past the last edit
    services.scheduler().advance(0.02);
    EXPECT_LT(canvas.suspectCheckpointCount(), suspects);
}

TEST_F(CanvasRefreshTest, ReconcilingReArmsUntilNoSuspectIsLeft) {
    CanvasServices services;
    CanvasWindow view(services);
    openWithCheckpointsEverywhere(services, view);
    auto& canvas = *view.canvas;
    ASSERT_TRUE(canvas.applyEditPlan(insertion("```\n", 0)));
    ASSERT_GT(canvas.suspectCheckpointCount(), 0);
    services.scheduler().advance(0.2);
    EXPECT_GT(canvas.suspectCheckpointCount(), 0); // one budget does not reach the end
    int ticks = 1;
    // No edit happens in this loop, so further progress must come from the reconciling arming
    // itself again. `ticks` starts at 1 for the advance above, so ending above 2 means at least
    // three advances were needed.
    for (; ticks < 100 && canvas.suspectCheckpointCount() > 0; ++ticks) services.scheduler().advance(0.2);
    EXPECT_EQ(canvas.suspectCheckpointCount(), 0);
    EXPECT_GT(ticks, 2);
}

TEST_F(CanvasRefreshTest, AdoptionWithOnlyAChangedRangeStartsFreshParseState) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open(testing::mixedDocument(100'000));
    auto& canvas = *view.canvas;
    ASSERT_GT(canvas.validCheckpointCount(), 0);
    // Addresses are kept rather than contents, because the replacement text differs from the old
    // by just a short tail and its caches could look much the same. A different address shows that
    // the state object was replaced, not updated.
    const auto* checkpoints = &canvas.checkpoints();
    const auto* structure = &canvas.structure();
    const auto* tables = &canvas.tableColumns();
    const auto* references = &canvas.referenceIndex();
    const auto* footnotes = &canvas.footnoteIndex();
    canvas.footnoteReturnAnchor().range = ByteRange{100, 110};

    EditingDocument replacement(testing::mixedDocument(100'000) + "tail\n");
    // The changed range comes without parse state to go with it, so the canvas cannot carry its
    // old state over and starts anew. No viewport anchor is recorded on this path.
    canvas.adoptLiveEditPath(replacement.sharedEditPath(), ByteRange{10, 20}, nullptr, 0, std::nullopt);
    EXPECT_FALSE(canvas.liveEditViewportAnchorForTesting);
    EXPECT_NE(&canvas.checkpoints(), checkpoints);
    EXPECT_NE(&canvas.structure(), structure);
    EXPECT_NE(&canvas.tableColumns(), tables);
    EXPECT_NE(&canvas.referenceIndex(), references);
    EXPECT_NE(&canvas.footnoteIndex(), footnotes);
    EXPECT_FALSE(canvas.footnoteReturnAnchor().range);
    EXPECT_EQ(canvas.editPath(), replacement.sharedEditPath());

    // An edit on the new path reaches the footnote caches.
    canvas.footnoteReturnAnchor().range = ByteRange{100, 110};
    // Three bytes inserted before the range move it from {100, 110} to {103, 113}, which shows
    // that the canvas listens to the adopted path.
    ASSERT_TRUE(canvas.applyEditPlan(insertion("xyz", 0)));
    EXPECT_EQ(canvas.footnoteReturnAnchor().range, (ByteRange{103, 113}));
}

TEST_F(CanvasRefreshTest, AdoptionWithoutAChangedRangeKeepsTheFirstVisibleLineInPlace) {
    CanvasServices services;
    CanvasWindow view(services);
    const std::string text = testing::mixedDocument(100'000);
    view.open(text);
    auto& canvas = *view.canvas;
    // The view is moved off the top first, so that keeping a line in place differs from simply
    // starting at the origin.
    view.scrollView->scrollClipTo(QPointF(0, 900));
    canvas.finishSeekingForTesting();
    // The replacement holds identical text, so any shift of the first visible line comes from the
    // adoption itself. Half a unit is allowed for rounding.
    EditingDocument replacement(text);
    canvas.adoptLiveEditPath(replacement.sharedEditPath(), std::nullopt, nullptr, 0, std::nullopt);
    ASSERT_TRUE(canvas.liveEditViewportAnchorForTesting);
    ASSERT_TRUE(canvas.liveEditViewportScreenErrorForTesting);
    EXPECT_LE(std::abs(*canvas.liveEditViewportScreenErrorForTesting), 0.5);
}

TEST_F(CanvasRefreshTest, RefusedPlanAndMissingPathAnswerFalse) {
    CanvasServices services;
    CanvasWindow view(services);
    EXPECT_FALSE(view.canvas->applyEditPlan(insertion("x", 0))); // no edit path
    view.open("abc");
    const int beeps = services.beeps;
    EXPECT_FALSE(view.canvas->applyEditPlan(insertion("x", 99))); // outside the source
    EXPECT_EQ(view.document->text(), "abc");
    EXPECT_EQ(services.beeps, beeps + 1);
    // Offset 3 equals the byte count of "abc" and is still valid: an insertion at the very end
    // appends.
    EXPECT_TRUE(view.canvas->applyEditPlan(insertion("x", 3)));
    EXPECT_EQ(view.document->text(), "abcx");
}

} // namespace
} // namespace velto
