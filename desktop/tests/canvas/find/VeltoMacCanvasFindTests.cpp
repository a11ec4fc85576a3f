/*
 * Checks find and replace on the canvas, from the arithmetic that sizes search slices up to the
 * bar's fields, buttons and menu commands. The canvas tests open a text in a FindWindow, start a
 * search and then turn the scheduler by hand, because startFind only queues work and the matches
 * are published after the last slice. State read between startFind and drain() is therefore the
 * state of a running search, and state read after drain() is the finished result. Selections are
 * pairs of start and end offsets with the end excluded, so the first "ab" of a text is (0, 2).
 */
#include "desktop/tests/canvas/find/FindTestSupport.hpp"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "desktop/framework/ActionDispatcher.hpp"

namespace velto {
namespace {

using testing::CanvasServices;
using testing::FindWindow;
using Canvas = VeltoMacCanvasView;
using Mode = VeltoMacCanvasView::Mode;

// Key presses as the user types them into a widget.
void typeInto(QWidget* widget, const QString& text) {
    // One event per character, so a field reports an edit for every letter and the query grows
    // step by step, as it does under real typing. sendEvent delivers at once and straight to the
    // widget, so the widget need not have the focus.
    for (QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QApplication::sendEvent(widget, &press);
    }
}

// Sends a key that carries no text, such as Escape, so the receiver has to recognise it by its key
// code. typeInto does the opposite: text with key code 0.
void press(QWidget* widget, Qt::Key key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// GoogleTest builds a new fixture for each test, so the services and their beep count start
// afresh, while the last refusal is static and has to be reset by hand.
class CanvasFindTest : public testing::CanvasTest {
protected:
    // The last refusal is the process's, so one left by an earlier test is cleared.
    void SetUp() override { Canvas::setLastRefusal(std::nullopt); }
    // Clearing again afterwards keeps a refusal caused here from reaching tests outside this
    // fixture, which may not clear it themselves.
    void TearDown() override { Canvas::setLastRefusal(std::nullopt); }

    // The windows are locals of the test bodies and so are destroyed before this member, which
    // their canvases' environment comes from.
    CanvasServices services;
};

// "ab ab ab ..." with `count` matches of "ab", each three bytes apart.
std::string repeated(int count) {
    // Match n, counted from 0, covers 3n to 3n + 2; the fifth match of an unedited text is (12,
    // 14). The text ends in a space, so whatever a test appends does not join the last "ab".
    std::string text;
    for (int index = 0; index < count; ++index) text += "ab ";
    return text;
}

// Rates are bytes per millisecond. A slower observation replaces the old rate at once, so the next
// slice shrinks before the window stalls again, while a faster one moves the rate only a quarter
// of the way, so a single lucky slice changes little.
TEST(CanvasFindSlices, RateFollowsSlowdownsAtOnceAndSpeedUpsByAQuarter) {
    struct Case {
        const char* label;
        double previous;
        uint64_t bytes;
        double milliseconds;
        double rate;
    };
    // Speed-up: 200 bytes in 1 ms against a rate of 100 gives 100 + (200 - 100) / 4 = 125. Slow
    // large slice: 1048576 / 40 = 26214.4, which is below 100000 and taken whole. Tiny time: 65536
    // / 0.05 = 1310720, where dividing by 0.01 would give five times that.
    const Case cases[] = {
        {"speed-up smoothed", 100, 200, 1, 125},
        {"slowdown followed", 100, 50, 1, 50},
        {"zero bytes keep the rate", 100, 0, 1, 100},
        {"unmeasured takes the observation", 0, 65536, 2, 32768},
        {"not a number takes the observation", std::nan(""), 65536, 2, 32768},
        {"tiny times count as 0.05 ms", 0, 65536, 0.01, 1310720},
        {"a slow large slice", 100000, 1048576, 40, 26214.4},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        // Rates such as 26214.4 have no exact binary form, so the comparison allows the few units
        // of rounding that EXPECT_DOUBLE_EQ grants.
        EXPECT_DOUBLE_EQ(Canvas::nextFindRate(test.previous, test.bytes, test.milliseconds), test.rate);
    }
}

// The wanted size is rate times 10 ms, first held between half and double the previous slice and
// then between 65536 and 16777216 bytes. A rate that is zero or infinite says nothing useful, and
// the size stays as it was.
TEST(CanvasFindSlices, SliceAimsAtTenMillisecondsAndAtMostHalvesOrDoubles) {
    struct Case {
        const char* label;
        uint64_t previous;
        double rate;
        uint64_t next;
    };
    // On target: 100000 * 10 = 1000000 lies between 524288 and 2097152 and is used as it is.
    // Halving: 26214.4 * 10 = 262144 is less than half of 1048576, so 524288 is used. Minimum:
    // rate 1 asks for 10 bytes, half of 65536 is 32768, and the lower bound lifts that to 65536.
    const Case cases[] = {
        {"rate 0", 65536, 0, 65536},
        {"infinite rate", 65536, INFINITY, 65536},
        {"doubles at most", 65536, 1310720, 131072},
        {"halves at most", 1048576, 26214.4, 524288},
        {"on target", 1048576, 100000, 1000000},
        {"never below the minimum", 65536, 1, 65536},
        {"never above the maximum", 16777216, 1e9, 16777216},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        EXPECT_EQ(Canvas::nextFindSlice(test.previous, test.rate), test.next);
    }
    EXPECT_EQ(Canvas::nextFindSliceAfter(65536, 2), 131072u);  // 32768 bytes/ms asks 327680
    // However short the time, one step can only double the slice.
    EXPECT_EQ(Canvas::nextFindSliceAfter(65536, 0.01), 131072u);
    // A slice of zero bytes gives no rate to go by, and the result is the minimum size, not zero,
    // so a search that uses it can still advance.
    EXPECT_EQ(Canvas::nextFindSliceAfter(0, 5), 65536u);
}

TEST_F(CanvasFindTest, PublicationSelectsAndRevealsTheCurrentMatch) {
    FindWindow view(services);
    // The 400 leading matches take 1200 bytes, and the 300 short paragraphs after them hold no
    // "ab" but push the final line far below the first screen. That makes the scroll position tell
    // whether a match was revealed.
    std::string text = repeated(400) + "\n\n";
    for (int line = 0; line < 300; ++line) text += "line\n\n";
    const uint64_t last = text.size();
    view.open(text + "last ab\n");
    Canvas& canvas = *view.canvas;
    view.find("ab");
    EXPECT_EQ(canvas.findMatches().size(), 401u);
    EXPECT_EQ(view.selection(), EditorSelection(0, 2));
    EXPECT_EQ(canvas.findStatus(), "1 of 401");
    EXPECT_DOUBLE_EQ(view.scrollView->clipOriginY(), 0);

    // A preferred offset picks the first match at or after it, else the first.
    canvas.startFind("ab", false, 5);
    // Matches start at 0, 3, 6 and so on; the first start not below 5 is 6, which is the third
    // match.
    view.turns->drain();
    EXPECT_EQ(view.selection(), EditorSelection(6, 8));
    EXPECT_EQ(canvas.findStatus(), "3 of 401");
    // The offset lies beyond the end of the text, so no match follows it and the choice falls back
    // to the first, here the only one.
    canvas.startFind("last", false, 999999);
    view.turns->drain();
    EXPECT_EQ(canvas.findStatus(), "1 of 1");
    EXPECT_EQ(view.selection(), EditorSelection(last, last + 4));
    EXPECT_GT(view.scrollView->clipOriginY(), 0) << "the match far down is revealed";
}

TEST_F(CanvasFindTest, SteppingWrapsBothWaysAndEndsShowAll) {
    FindWindow view(services);
    view.open("ab ab ab");
    Canvas& canvas = *view.canvas;
    view.find("ab");
    // Find All switches the status from a position to a count. Stepping ends that: going back from
    // the first match wraps to the third and the position is shown again.
    canvas.findAll();
    EXPECT_EQ(canvas.findStatus(), "3 matches");
    canvas.stepFind(-1);
    EXPECT_EQ(view.selection(), EditorSelection(6, 8));
    EXPECT_EQ(canvas.findStatus(), "3 of 3");
    canvas.stepFind(1);
    EXPECT_EQ(view.selection(), EditorSelection(0, 2));

    // A search without matches leaves the earlier selection in place, which is why (0, 2) is still
    // expected after the step below.
    view.find("none");
    EXPECT_EQ(canvas.findStatus(), "No matches");
    canvas.stepFind(1);
    EXPECT_EQ(view.selection(), EditorSelection(0, 2)) << "no matches: nothing moves";
}

TEST_F(CanvasFindTest, SearchRunsInSlicesAndOnlyTheLatestStartPublishes) {
    FindWindow view(services);
    // The text is exactly 524288 bytes, eight slices of the 65536-byte minimum, and its only "abc"
    // ends on the last byte. The search thus has to read everything before it can find it.
    view.open(std::string(524288 - 3, 'x') + "abc");
    Canvas& canvas = *view.canvas;
    canvas.startFind("abc", false, std::nullopt);
    EXPECT_TRUE(canvas.findIsSearching());
    EXPECT_EQ(canvas.findStatus(), "Searching 0%");
    // One turn runs one slice and queues the next, so the search is caught in the middle.
    ASSERT_TRUE(view.turns->turn());
    EXPECT_EQ(canvas.findStatus(), "Searching 13%") << "65536 of 524288 bytes is 12.5%, rounded up";
    EXPECT_TRUE(canvas.findMatches().empty()) << "nothing is published before the end";

    canvas.startFind("x", false, std::nullopt); // the pending slice of "abc" goes stale
    view.turns->drain();
    EXPECT_FALSE(canvas.findIsSearching());
    EXPECT_EQ(canvas.findState().query, "x");
    // The text holds 524285 "x", but the match list stops at 10000. The status then says "More
    // than", as the true number is not known.
    EXPECT_EQ(canvas.findMatches().size(), 10000u);
    EXPECT_EQ(canvas.findStatus(), "More than 10000 matches; Replace All is unavailable");

    view.find("abc");
    EXPECT_EQ(canvas.findStatus(), "1 of 1");
    EXPECT_GE(canvas.findSliceCount(), 2);
    // The second slice exceeds the minimum once the scan does better than 6553.6 bytes per
    // millisecond, because 6553.6 * 10 ms = 65536.
    EXPECT_GT(canvas.findSliceBytes(), Canvas::findSliceMinimumBytes) << "a fast scan grows the slices";
}

TEST_F(CanvasFindTest, EmptyQueriesEmptyDocumentsAndDiagnostics) {
    FindWindow view(services);
    view.open("");
    Canvas& canvas = *view.canvas;
    canvas.startFind("a", false, std::nullopt);
    // With nothing to scan, progress counts as complete instead of dividing zero by zero. The
    // search still needs a turn to publish its result, which is why the status changes only after
    // drain().
    EXPECT_EQ(canvas.findStatus(), "Searching 100%");
    view.turns->drain();
    EXPECT_EQ(canvas.findStatus(), "No matches");

    view.open("text");
    // An empty query ends the find without queueing a slice, so there is nothing to drain and the
    // status is blank, not "No matches".
    canvas.startFind("", false, std::nullopt);
    EXPECT_FALSE(canvas.findIsSearching());
    EXPECT_EQ(canvas.findStatus(), "");

    view.find(std::string(5000, 'q'));
    EXPECT_EQ(canvas.findStatus(), "KX-LIM-006: query is 5000 bytes, limit 4096");
    // The option stays set for later searches on this canvas. The "(" below opens a group that is
    // never closed, so it cannot be compiled as a pattern.
    canvas.setFindOptionsForTesting(EditorSearchOptions::regularExpression);
    view.find("(");
    // rfind with position 0 can match only at the start, which makes this a prefix test. The
    // character number that follows is left open.
    EXPECT_EQ(canvas.findStatus().rfind("Invalid regex at character ", 0), 0u) << canvas.findStatus();

    // This canvas was never given a document through configure(), so startFind has nothing to
    // search and must return quietly.
    Canvas bare(nullptr, services.environment());
    bare.startFind("a", false, std::nullopt);
    EXPECT_FALSE(bare.findIsSearching()) << "no edit path: no session";
}

TEST_F(CanvasFindTest, ChangingTheDocumentUnderASearchCancelsIt) {
    FindWindow view(services);
    // At 65536 bytes for the first slice, 300000 bytes cannot be finished in one turn, so a slice
    // is still pending when the edit arrives.
    view.open(std::string(300000, 'x'));
    Canvas& canvas = *view.canvas;
    canvas.startFind("y", false, std::nullopt);
    ASSERT_TRUE(view.turns->turn());
    // An edit the find does not hear about (the bar is hidden, so no rerun).
    ASSERT_TRUE(view.document->editPath().apply(EditPlan{{testing::edit(0, 0, "y")}, EditorSelection::caret(1)}));
    // The pending slice runs here, sees that the document has changed and ends the search instead
    // of reading on in different text.
    view.turns->drain();
    EXPECT_EQ(canvas.findStatus(), "Search cancelled");
    // The edit put a "y" at offset 0, so the new text does contain a match. An empty list shows
    // that the cancelled search published nothing, neither from the old text nor from the new.
    EXPECT_TRUE(canvas.findMatches().empty());
}

// Edits other than replacements leave the selection and the view alone; the
// status names the first match after the caret and "Find Next" selects it.
TEST_F(CanvasFindTest, EditsWithTheBarOpenNeitherSelectNorScroll) {
    FindWindow view(services);
    // The 4000 line breaks put the last match far below the others, so a rerun that revealed the
    // wrong match would change the scroll position.
    view.open(repeated(20) + std::string(4000, '\n') + "tail ab\n");
    Canvas& canvas = *view.canvas;
    canvas.showFindBar();
    ASSERT_NE(view.bar(), nullptr);
    view.find("ab");
    ASSERT_EQ(canvas.findMatches().size(), 21u);

    canvas.moveSelection(EditorSelection::caret(11)); // after the fourth "ab" 
    const double scroll = view.scrollView->clipOriginY();
    // Makes one change, lets the rerun it causes finish, and checks that only the result was
    // refreshed: the caret is where the edit left it and the view has not moved.
    const auto typed = [&](const char* label, auto&& change, EditorSelection expected) {
        SCOPED_TRACE(label);
        change();
        view.turns->drain();
        EXPECT_EQ(view.selection(), expected);
        EXPECT_DOUBLE_EQ(view.scrollView->clipOriginY(), scroll);
        EXPECT_EQ(canvas.findMatches().size(), 21u);
        EXPECT_EQ(canvas.findStatus(), "5 of 21") << "the first match after the caret";
    };
    // The "z" goes in at 11, directly behind the fourth match (9, 11), and moves the fifth from 12
    // to 13. With the caret at 12, the first match from there on is still the fifth, and the total
    // stays 21 because "abz" still contains "ab".
    typed("typing", [&] { canvas.insertLiteralText("z", UndoCoalescingClass::typing); }, EditorSelection::caret(12));
    typed("undo", [&] { canvas.undo(); }, EditorSelection::caret(11));
    typed("redo", [&] { canvas.redo(); }, EditorSelection::caret(12));

    // The fifth match is named by the status but not yet selected, so the first step selects it.
    // Moving on at once would skip to the sixth.
    canvas.findNext();
    EXPECT_EQ(view.selection(), EditorSelection(13, 15)) << "Find Next selects the named match";
    EXPECT_EQ(canvas.findStatus(), "5 of 21");

    canvas.moveSelection(EditorSelection::caret(11)); // "ab ab ab ab|z ab"
    // The text now begins "ab ab ab abqz ab" with the caret at 12, and the named match is the
    // fifth, at 14. A step back goes from that one to the fourth, (9, 11).
    canvas.insertLiteralText("q", UndoCoalescingClass::typing);
    view.turns->drain();
    canvas.findPrevious();
    EXPECT_EQ(view.selection(), EditorSelection(9, 11)) << "Find Previous selects the match before the named one";
}

TEST_F(CanvasFindTest, ReplaceMovesToTheNextMatchAfterTheInsertedText) {
    FindWindow view(services);
    view.open("a b a c a");
    Canvas& canvas = *view.canvas;
    canvas.showFindBar();
    view.find("a");
    view.bar()->replacementField()->setText("aa");
    // The new text has matches at 0, 1, 5 and 9. The first two lie inside the inserted "aa", so
    // the search goes on from offset 2 and takes the match at 5, the third of four. Starting from
    // 0 would replace its own output again and again.
    canvas.replaceCurrentFindMatch();
    view.turns->drain();
    EXPECT_EQ(view.document->text(), "aa b a c a");
    EXPECT_EQ(view.selection(), EditorSelection(5, 6)) << "not the inserted text";
    EXPECT_EQ(canvas.findStatus(), "Replaced 1 \u00B7 3 of 4");

    // An empty replacement deletes the match; the next one is selected.
    view.bar()->replacementField()->setText("");
    // Deleting (5, 6) leaves matches at 0, 1 and 8. The search continues from 5, where the deleted
    // text stood, and so reaches (8, 9).
    canvas.replaceCurrentFindMatch();
    view.turns->drain();
    EXPECT_EQ(view.document->text(), "aa b  c a");
    EXPECT_EQ(view.selection(), EditorSelection(8, 9));
}

TEST_F(CanvasFindTest, ReplaceAllIsOneUndoStepAndUndoFindsTheMatchesAgain) {
    FindWindow view(services);
    view.open("cat cat dog cat");
    Canvas& canvas = *view.canvas;
    canvas.showFindBar();
    view.find("cat");
    view.bar()->replacementField()->setText("cow");
    canvas.replaceAllFindMatches();
    view.turns->drain();
    EXPECT_EQ(view.document->text(), "cow cow dog cow");
    // The rerun after the replacement finds no "cat", and its status is joined to the count of
    // replacements instead of overwriting it.
    EXPECT_EQ(canvas.findStatus(), "Replaced 3 \u00B7 No matches");

    // One undo has to bring back all three words. The bar is open, so the undo also starts a new
    // search, which fills the match list again.
    canvas.undo();
    view.turns->drain();
    EXPECT_EQ(view.document->text(), "cat cat dog cat");
    EXPECT_EQ(canvas.findMatches().size(), 3u);
}

TEST_F(CanvasFindTest, ReplaceRefusalsShowTheirSentence) {
    FindWindow view(services);
    view.open("ab ab");
    Canvas& canvas = *view.canvas;
    canvas.showFindBar();
    view.find("ab");

    // The search result is still valid here; only the mode stands in the way. The refusal is shown
    // in the status and the tool tip with one beep, and the process-wide last refusal stays empty.
    canvas.setMode(Mode::view);
    canvas.replaceCurrentFindMatch();
    EXPECT_EQ(canvas.findStatus(), "Switch to Edit before replacing text");
    EXPECT_EQ(canvas.toolTip().toStdString(), "Switch to Edit before replacing text");
    EXPECT_EQ(services.beeps, 1);
    EXPECT_EQ(view.document->text(), "ab ab");
    EXPECT_EQ(Canvas::lastRefusal(), std::nullopt) << "not an edit refusal";

    canvas.setMode(Mode::rendered);
    // No turn is run after this, so both replace commands meet a search that has started but
    // published nothing. Each gives its own reason, read from the state because the status line is
    // busy with the progress.
    canvas.startFind("ab", false, std::nullopt);
    canvas.replaceCurrentFindMatch(); // while searching, whose status shows the progress
    EXPECT_EQ(canvas.findState().diagnostic, "There is no current match to replace");
    canvas.replaceAllFindMatches();
    EXPECT_EQ(canvas.findState().diagnostic, "A complete search is required before Replace All");
    EXPECT_EQ(canvas.toolTip().toStdString(), "A complete search is required before Replace All");
    view.turns->drain();

    // This search is complete but empty, which is refused with a different sentence from the one
    // for an unfinished search.
    view.find("zz");
    canvas.replaceAllFindMatches();
    EXPECT_EQ(canvas.findStatus(), "there are no matches to replace");
}

TEST_F(CanvasFindTest, ReplaceAllRefusesACappedSearch) {
    FindWindow view(services);
    // One match more than the limit of 10000, the smallest text that makes the search stop early.
    view.open(std::string(10001, 'x'));
    Canvas& canvas = *view.canvas;
    canvas.showFindBar();
    view.find("x");
    // A capped list would leave matches behind, so Replace All is disabled, while replacing the
    // single current match does not depend on the total.
    EXPECT_FALSE(view.bar()->replaceAllButton()->isEnabled());
    EXPECT_TRUE(view.bar()->replaceButton()->isEnabled());
    // The call goes past the disabled button, so the command has to check the cap itself.
    canvas.replaceAllFindMatches();
    EXPECT_EQ(canvas.findStatus(), "Replace All requires one complete, uncapped search");
}

TEST_F(CanvasFindTest, AReplaceThatIsNotAppliedLeavesNothingToSelectLater) {
    VeltoPieceTableLimits limits;
    // Replacing one "ab" by eight bytes would make 8 - 2 + 8 = 14 bytes, over this limit, while
    // the single "z" typed later gives 9 and fits.
    limits.maximumDocumentBytes = 12;
    FindWindow view(services);
    // FindWindow::open builds its document without limits, so its steps are repeated here with a
    // limited one. The document must exist before configure() takes its edit path.
    view.document = std::make_unique<testing::EditingDocument>("ab ab ab", limits);
    view.canvas->setMode(Mode::rendered);
    view.canvas->configure(view.document->sharedEditPath());
    Canvas& canvas = *view.canvas;
    canvas.showFindBar();
    view.find("ab");
    view.bar()->replacementField()->setText("abcdefgh");
    canvas.replaceCurrentFindMatch();
    EXPECT_EQ(canvas.findStatus(), "Replacement could not be applied");

    canvas.moveSelection(EditorSelection::caret(3));
    // The text becomes "ab zab ab" with the caret at 4. Had the failed replace left its request to
    // select the next match, this rerun would carry it out and select (4, 6).
    canvas.insertLiteralText("z", UndoCoalescingClass::typing);
    view.turns->drain();
    EXPECT_EQ(view.selection(), EditorSelection::caret(4)) << "the rerun selects nothing";
    // Matches start at 0, 4 and 7, and the one at the caret, 4, is the second.
    EXPECT_EQ(canvas.findStatus(), "2 of 3");
}

TEST_F(CanvasFindTest, FirstReplaceAfterAnEditSelectsTheNamedMatch) {
    FindWindow view(services);
    view.open("ab ab ab");
    Canvas& canvas = *view.canvas;
    canvas.showFindBar();
    view.find("ab");
    canvas.moveSelection(EditorSelection::caret(2));
    // The text becomes "ab  ab ab" with the caret at 3, and the rerun names the match at 4 without
    // selecting it.
    canvas.insertLiteralText(" ", UndoCoalescingClass::typing);
    view.turns->drain();
    view.bar()->replacementField()->setText("X");
    canvas.replaceCurrentFindMatch();
    EXPECT_EQ(view.document->text(), "ab  ab ab") << "the first Replace only selects";
    EXPECT_EQ(view.selection(), EditorSelection(4, 6));
    // The selection now equals the current match, so this call replaces it. The user has seen
    // which text will go before it is changed.
    canvas.replaceCurrentFindMatch();
    view.turns->drain();
    EXPECT_EQ(view.document->text(), "ab  X ab");
}

TEST_F(CanvasFindTest, FindAllAndCancel) {
    FindWindow view(services);
    view.open("ab ab ab");
    Canvas& canvas = *view.canvas;
    view.find("ab");
    // The caret stands inside the last match, so selecting (0, 2) shows that Find All starts from
    // the top and not from the caret.
    canvas.moveSelection(EditorSelection::caret(7));
    canvas.findAll();
    EXPECT_TRUE(canvas.findIsShowing()) << "Find All shows the bar";
    EXPECT_FALSE(canvas.findIsSearching()) << "a current result is not searched again";
    EXPECT_EQ(view.selection(), EditorSelection(0, 2));
    EXPECT_EQ(canvas.findStatus(), "3 matches");

    // The edit goes straight to the edit path and adds a fourth match at 9, so the three stored
    // matches no longer belong to the current text.
    ASSERT_TRUE(view.document->editPath().apply(EditPlan{{testing::edit(8, 8, " ab")}, EditorSelection::caret(0)}));
    canvas.findAll();
    EXPECT_TRUE(canvas.findIsSearching()) << "an outdated result is searched again";
    // Cancelling takes effect at once, without a turn: the status, the match list and the Cancel
    // button are checked before the queue is drained.
    canvas.cancelFind();
    EXPECT_EQ(canvas.findStatus(), "Search cancelled");
    EXPECT_TRUE(canvas.findMatches().empty());
    EXPECT_TRUE(view.bar()->cancelButton()->isHidden());
    view.turns->drain();
    EXPECT_EQ(canvas.findStatus(), "Search cancelled") << "the stale slice does nothing";
}

TEST_F(CanvasFindTest, RunFindSearchesAtOnce) {
    FindWindow view(services);
    view.open("one two one");
    // No drain follows: runFind has to finish the search and select the match before it returns,
    // unlike startFind.
    view.canvas->runFind("one");
    EXPECT_EQ(view.canvas->findStatus(), "1 of 2");
    EXPECT_EQ(view.selection(), EditorSelection(0, 3));
}

// ---- The bar ----

TEST_F(CanvasFindTest, BarControlsStandInOrderWithTheirIdentifiers) {
    FindWindow view(services);
    view.open("text");
    view.canvas->showFindBar();
    VeltoMacFindBar* bar = view.bar();
    ASSERT_NE(bar, nullptr);
    // The bar takes its two rows from the top of the content view, so the scroll view has to begin
    // exactly where the bar ends and no text is covered.
    EXPECT_EQ(view.content->topChromeHeight(), 64);
    EXPECT_EQ(bar->height(), 64);
    EXPECT_EQ(view.scrollView->geometry().top(), 64);

    struct Control {
        QWidget* widget;
        const char* identifier;
        const char* accessibleName;
    };
    // The order within each row is the order expected on screen from left to right, and the loops
    // below rely on it.
    const std::vector<std::vector<Control>> rows = {
        {{bar->findField(), "find-query", "Find"},
         {bar->statusLabel(), "find-status", "Find status"},
         {bar->previousButton(), "find-previous", "Previous match"},
         {bar->nextButton(), "find-next", "Next match"},
         {bar->findAllButton(), "find-all", "Find all matches"},
         {bar->doneButton(), "find-done", "Close Find"}},
        {{bar->replacementField(), "find-replacement", "Replace with"},
         {bar->replaceButton(), "find-replace", "Replace current match"},
         {bar->replaceAllButton(), "find-replace-all", "Replace all matches"},
         {bar->caseButton(), "find-case", "Case-sensitive search"},
         {bar->wholeWordButton(), "find-whole-word", "Whole-word search"},
         {bar->regexButton(), "find-regex", "Regular-expression search"}},
    };
    for (const auto& row : rows) {
        // Starting at -1 lets the first control stand at x = 0. Positions are mapped to the bar,
        // so they stay comparable if controls sit in nested containers.
        int x = -1;
        const int y = row.front().widget->mapTo(bar, QPoint(0, 0)).y();
        for (const Control& control : row) {
            SCOPED_TRACE(control.identifier);
            EXPECT_EQ(control.widget->objectName().toStdString(), control.identifier);
            EXPECT_EQ(control.widget->accessibleName().toStdString(), control.accessibleName);
            const QPoint at = control.widget->mapTo(bar, QPoint(0, 0));
            EXPECT_GT(at.x(), x);
            // The controls differ in height, so their vertical centres are compared with that of
            // the row's first control, with 1.5 pixels allowed for rounding.
            EXPECT_NEAR(at.y() + control.widget->height() / 2.0, y + row.front().widget->height() / 2.0, 1.5);
            x = at.x();
        }
    }
    EXPECT_EQ(bar->findField()->placeholderText().toStdString(), "Find");
    EXPECT_EQ(bar->replacementField()->placeholderText().toStdString(), "Replace with (literal text)");
    EXPECT_EQ(bar->previousButton()->text().toStdString(), "\u2039");
    EXPECT_EQ(bar->nextButton()->text().toStdString(), "\u203A");
    EXPECT_TRUE(bar->caseButton()->isCheckable());
    EXPECT_GE(bar->findField()->width(), VeltoMacFindBar::fieldMinimumWidth);
    EXPECT_EQ(bar->findField()->sizeHint().width(), VeltoMacFindBar::fieldPreferredWidth);
    EXPECT_GT(bar->cancelButton()->x() + 0, bar->regexButton()->x()) << "Cancel at the trailing edge";
}

TEST_F(CanvasFindTest, ShowingHidingAndShowingAgainRestartsTheSearch) {
    FindWindow view(services);
    view.open("abc abc");
    Canvas& canvas = *view.canvas;
    canvas.showFindBar();
    view.bar()->findField()->setText("abc");
    // QLineEdit::setText does not send textEdited, the signal for edits by the user, so the change
    // is reported to the canvas by hand.
    canvas.findFieldChanged(view.bar()->findField());
    view.turns->drain();
    EXPECT_EQ(canvas.findMatches().size(), 2u);

    canvas.showFindBar(); // already up: no new search
    EXPECT_FALSE(canvas.findIsSearching());

    // Hiding removes the bar, gives its height back and drops the matches, but the query is kept
    // and fills the field when the bar is shown again.
    canvas.hideFindBar();
    EXPECT_EQ(canvas.findBar(), nullptr);
    EXPECT_EQ(view.content->topChromeHeight(), 0);
    EXPECT_TRUE(canvas.findMatches().empty());

    canvas.showFindBar();
    ASSERT_NE(view.bar(), nullptr);
    EXPECT_EQ(view.bar()->findField()->text().toStdString(), "abc");
    EXPECT_TRUE(canvas.findIsSearching()) << "the hide dropped the result";
    view.turns->drain();
    EXPECT_EQ(canvas.findMatches().size(), 2u);
}

TEST_F(CanvasFindTest, FieldsAndTogglesDriveTheSearch) {
    FindWindow view(services);
    // The options narrow "word" in steps: without case all three words contain it, with case
    // "word" and "sword" do, and as a whole word only the second remains.
    view.open("Word word sword");
    Canvas& canvas = *view.canvas;
    canvas.showFindBar();
    VeltoMacFindBar* bar = view.bar();
    typeInto(bar->findField(), "word");
    view.turns->drain();
    EXPECT_EQ(canvas.findMatches().size(), 3u);

    canvas.findAll();
    bar->caseButton()->click();
    view.turns->drain();
    EXPECT_TRUE(canvas.findOptions().contains(EditorSearchOptions::caseSensitive));
    EXPECT_EQ(canvas.findStatus(), "2 matches") << "a toggle keeps show-all";
    bar->wholeWordButton()->click();
    view.turns->drain();
    EXPECT_EQ(canvas.findStatus(), "1 matches");

    typeInto(bar->replacementField(), "term");
    EXPECT_EQ(canvas.findState().replacement, "term");

    bar->findField()->clear();
    // clear() alone sends no textEdited, so without this line the search would not learn that the
    // field is empty.
    emit bar->findField()->textEdited(QString()); // what the clear button sends
    view.turns->drain();
    EXPECT_TRUE(canvas.findMatches().empty());
    EXPECT_EQ(canvas.findStatus(), "");
}

TEST_F(CanvasFindTest, FocusGoesToTheRightFieldAndEscapeHidesTheBar) {
    FindWindow view(services);
    view.open("abc");
    Canvas& canvas = *view.canvas;
    // With no query there is nothing to replace yet, so the find field gets the focus although the
    // replace bar was asked for.
    canvas.showReplaceBar();
    EXPECT_TRUE(view.bar()->findField()->hasFocus()) << "an empty query keeps the find field";
    press(view.bar()->findField(), Qt::Key_Escape);
    EXPECT_FALSE(canvas.findIsShowing());
    EXPECT_TRUE(canvas.hasFocus());

    canvas.showFindBar();
    typeInto(view.bar()->findField(), "b");
    canvas.hideFindBar();
    // The query "b" survived the hiding, so this time the focus goes to the replacement field. No
    // search had to finish for that; a query that is not empty is enough.
    canvas.showReplaceBar();
    EXPECT_TRUE(view.bar()->replacementField()->hasFocus());
    press(view.bar()->replacementField(), Qt::Key_Escape);
    EXPECT_FALSE(canvas.findIsShowing());
    EXPECT_EQ(canvas.findBar(), nullptr);
}

// Showing the bar selects the focused field's whole text, so what is typed
// next replaces the earlier query or replacement instead of extending it.
TEST_F(CanvasFindTest, ShowingTheBarAgainSelectsTheFieldSoTypingReplacesIt) {
    FindWindow view(services);
    view.open("Beta Gamma");
    Canvas& canvas = *view.canvas;
    canvas.showFindBar();
    typeInto(view.bar()->findField(), "Beta");
    canvas.hideFindBar();

    canvas.showFindBar();
    typeInto(view.bar()->findField(), "Gamma");
    EXPECT_EQ(view.bar()->findField()->text().toStdString(), "Gamma");
    canvas.showFindBar(); // already up: the field is selected again
    typeInto(view.bar()->findField(), "Beta");
    EXPECT_EQ(view.bar()->findField()->text().toStdString(), "Beta");
    view.turns->drain();
    EXPECT_EQ(canvas.findState().query, "Beta");

    typeInto(view.bar()->replacementField(), "old");
    canvas.hideFindBar();
    // The query is "Beta", so this focuses the replacement field and selects "old". Without the
    // selection the typed text would give "oldnew".
    canvas.showReplaceBar();
    typeInto(view.bar()->replacementField(), "new");
    EXPECT_EQ(canvas.findState().replacement, "new");
}
TEST_F(CanvasFindTest, RecolouringFollowsTheThemeButDoneKeepsItsTint) {
    FindWindow view(services);
    view.open("abc");
    Canvas& canvas = *view.canvas;
    canvas.showFindBar();
    VeltoMacFindBar* bar = view.bar();
    // Read before the theme changes, as the tint is expected to stay whatever it was.
    const QColor doneTint = bar->doneButton()->palette().color(QPalette::Active, QPalette::ButtonText);
    VeltoThemeDefinition other = canvas.themeDefinition();
    other.text = VeltoThemeColorToken::fromRGB(0x123456);
    other.mutedText = VeltoThemeColorToken::fromRGB(0x654321);
    bar->applyTheme(other);
    // Naming the Active group compares the colour given to the button whether or not it is
    // enabled; Next is not, as long as there is no match.
    EXPECT_EQ(bar->nextButton()->palette().color(QPalette::Active, QPalette::ButtonText), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(bar->cancelButton()->palette().color(QPalette::Active, QPalette::ButtonText), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(bar->statusLabel()->palette().color(QPalette::WindowText), QColor(0x65, 0x43, 0x21));
    EXPECT_EQ(bar->doneButton()->palette().color(QPalette::Active, QPalette::ButtonText), doneTint);
}

TEST_F(CanvasFindTest, ControlStatesFollowTheSearch) {
    FindWindow view(services);
    // The only match lies behind 300000 other bytes, so the first checks see the controls during a
    // search: Cancel is visible, while Find All and Next are disabled.
    view.open(std::string(300000, 'x') + " ab");
    Canvas& canvas = *view.canvas;
    canvas.showFindBar();
    VeltoMacFindBar* bar = view.bar();
    canvas.startFind("ab", false, std::nullopt);
    EXPECT_FALSE(bar->cancelButton()->isHidden());
    EXPECT_FALSE(bar->findAllButton()->isEnabled());
    EXPECT_FALSE(bar->nextButton()->isEnabled());
    view.turns->drain();
    EXPECT_TRUE(bar->cancelButton()->isHidden());
    EXPECT_TRUE(bar->nextButton()->isEnabled());
    EXPECT_TRUE(bar->replaceAllButton()->isEnabled());
    EXPECT_EQ(bar->statusLabel()->text().toStdString(), "1 of 1");
    canvas.setMode(Mode::view);
    // The controls are brought up to date explicitly before the button is read, since Replace
    // depends on the mode as well as on the matches.
    canvas.refreshFindControls();
    EXPECT_FALSE(bar->replaceButton()->isEnabled());
}

TEST_F(CanvasFindTest, MenuStepsReachTheCanvasWhileAFieldHasFocus) {
    FindWindow view(services);
    view.open("ab ab ab");
    Canvas& canvas = *view.canvas;
    canvas.showFindBar();
    view.find("ab");
    // The focus must be in the field, otherwise the commands could reach the canvas directly and
    // the path through the bar would go untested.
    ASSERT_TRUE(view.bar()->findField()->hasFocus());
    ActionDispatcher dispatcher;
    QAction next;
    ActionDispatcher::setActionName(next, "findNext:");
    // The bar answers for the focused field inside it and passes the step on to the canvas, whose
    // selection moves from the first match to the second.
    EXPECT_EQ(dispatcher.responderFor(next), static_cast<ActionResponder*>(view.bar()));
    EXPECT_TRUE(dispatcher.perform(next));
    EXPECT_EQ(view.selection(), EditorSelection(3, 5));
    QAction previous;
    ActionDispatcher::setActionName(previous, "findPrevious:");
    EXPECT_TRUE(dispatcher.perform(previous));
    EXPECT_EQ(view.selection(), EditorSelection(0, 2));
}


// With a field focused, the Edit menu acts on the field's text, not on the
// canvas's selection behind the bar.
TEST_F(CanvasFindTest, EditMenuCommandsActOnTheFocusedField) {
    FindWindow view(services);
    view.open("canvas text");
    Canvas& canvas = *view.canvas;
    canvas.showFindBar();
    // Gives the canvas a selection of its own, "canvas", so a command that reached it by mistake
    // would change the text, the clipboard or this selection.
    view.document->editPath().moveSelection(EditorSelection(0, 6));
    ActionDispatcher dispatcher;
    const auto action = [](const char* name) {
        // A QAction can be neither copied nor moved, so the helper hands it out through a pointer.
        auto item = std::make_unique<QAction>();
        ActionDispatcher::setActionName(*item, name);
        return item;
    };
    for (QLineEdit* field : {view.bar()->findField(), view.bar()->replacementField()}) {
        SCOPED_TRACE(field == view.bar()->findField() ? "find field" : "replacement field");
        field->setFocus();
        ASSERT_TRUE(field->hasFocus());
        field->setText("needle");
        field->setSelection(0, 3);
        // The steps build on each other: copy and cut both leave "nee" on the clipboard, cut
        // reduces the field to "dle", and pasting at position 3 gives "dlenee".
        auto cut = action("cut:");
        auto copy = action("copy:");
        auto paste = action("paste:");
        auto selectAll = action("selectAll:");
        EXPECT_EQ(dispatcher.responderFor(*copy), static_cast<ActionResponder*>(view.bar()));

        EXPECT_TRUE(dispatcher.validate(*copy));
        EXPECT_TRUE(dispatcher.perform(*copy));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "nee");
        EXPECT_TRUE(dispatcher.perform(*cut));
        EXPECT_EQ(field->text(), "dle");
        field->setCursorPosition(3);
        EXPECT_TRUE(dispatcher.perform(*paste));
        EXPECT_EQ(field->text(), "dlenee");
        // Pasting leaves a cursor and no selection, so Cut has nothing to act on. The canvas still
        // has one, and asking it instead would wrongly enable the command.
        EXPECT_FALSE(dispatcher.validate(*cut)) << "nothing selected in the field";
        EXPECT_TRUE(dispatcher.perform(*selectAll));
        EXPECT_EQ(field->selectedText(), "dlenee");
        EXPECT_EQ(view.selection(), EditorSelection(0, 6)) << "the canvas's selection is left alone";
        EXPECT_EQ(view.document->text(), "canvas text");
    }
}

} // namespace
} // namespace velto
