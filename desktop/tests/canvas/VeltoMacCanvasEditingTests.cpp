/*
 * Drives the canvas through selections, edit plans, typed text, named actions, key presses and
 * pastes, then checks document text, selection, undo history, inputting range, beeps and
 * announcements. Most tests run a table of cases, with a new window per case, and open the
 * document before placing the caret and editing. Edits reach the text through the document's edit
 * path, which the canvas receives in configure; that path also holds the selection and inputting
 * range. The last refusal sentence belongs to the canvas class rather than to one canvas, so the
 * fixture clears it around each test. Mode changes out of the view mode are tested both with and
 * without a document that must first agree.
 */
#include "desktop/tests/canvas/CanvasTestSupport.hpp"

#include <QAction>
#include <QMainWindow>
#include <QTest>

#include <algorithm>
#include <functional>

#include "desktop/canvas/VeltoMacEditingGate.hpp"
#include "desktop/framework/Document.hpp"
#include "desktop/framework/WindowController.hpp"

namespace velto {
namespace {

using testing::CanvasServices;
using testing::CanvasWindow;
using testing::EditingDocument;
using testing::edit;
using Mode = VeltoMacCanvasView::Mode;

// Holds what the tests share. Tests that count beeps or announcements per table row create their
// own CanvasServices inside the loop, because the counters in this one would add up across rows.
class CanvasEditingTest : public testing::CanvasTest {
protected:
    // The sentence is static state, so one left behind by an earlier test would make a check for
    // no refusal fail. Clearing it again in TearDown keeps this fixture from passing one on to
    // other tests in the same process.
    void SetUp() override { VeltoMacCanvasView::setLastRefusal(std::nullopt); }
    void TearDown() override { VeltoMacCanvasView::setLastRefusal(std::nullopt); }

    CanvasServices services;
};

// Builds the full expected sentence around a reason. The tool tip, the last refusal and the
// announcement are compared with the same string, so a change of wording needs changing here
// alone.
std::string sentence(const std::string& reason) {
    return "That edit could not be applied (" + reason + "), so nothing was changed.";
}

// Opens `text` over a piece table with the given limits.
void openLimited(CanvasWindow& view, std::string_view text, VeltoPieceTableLimits limits, Mode mode = Mode::rendered) {
    // The document must exist before configure, which hands its edit path to the canvas. Replacing
    // view.document here is what lets a test choose the limits.
    view.document = std::make_unique<EditingDocument>(text, limits);
    view.canvas->setMode(mode);
    view.canvas->configure(view.document->sharedEditPath());
}

// Goes through the action name, as opposed to calling the method. A failed ASSERT returns from
// this helper only: the action is not performed, but the calling test carries on with its later
// checks.
void perform(VeltoMacCanvasView& canvas, std::string_view action) {
    ASSERT_TRUE(canvas.respondsToAction(action)) << action;
    QAction item;
    canvas.performAction(action, item);
}

// Counts the strings that contain the part, not its occurrences, so a string holding it twice
// counts once.
int64_t countOf(const std::vector<std::string>& texts, std::string_view part) {
    return std::ranges::count_if(texts, [&](const std::string& text) { return text.find(part) != std::string::npos; });
}

TEST_F(CanvasEditingTest, RefusedPlansShowTheirSentenceAndChangeNothing) {
    struct Case {
        const char* label;
        std::vector<ByteEdit> edits;
        VeltoPieceTableLimits limits;
        std::string reason;
    };
    // The limit applies to the document after the edit: ten bytes plus the five of "abcde" make
    // 15, which exceeds 12. The ten-byte text itself fits, so opening it is not what gets refused.
    VeltoPieceTableLimits small;
    small.maximumDocumentBytes = 12;
    // Edits in a plan must run from the end of the text towards its start, so 1 to 2 followed by 5
    // to 6 is refused although the ranges do not overlap. The range 8 to 40 starts inside the ten
    // bytes but ends beyond them.
    const std::vector<Case> cases = {
        {"ascending edits", {edit(1, 2, "x"), edit(5, 6, "y")}, {}, "editsNotDescendingOrOverlapping"},
        {"no edits", {}, {}, "emptyPlan"},
        {"past the end", {edit(8, 40, "x")}, {}, "outOfBounds"},
        {"document limit", {edit(0, 0, "abcde")}, small, "documentLimit(actualBytes: 15, maximumBytes: 12)"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        CanvasServices local;
        CanvasWindow view(local);
        openLimited(view, "0123456789", test.limits);
        VeltoMacCanvasView& canvas = *view.canvas;
        canvas.moveSelection(EditorSelection(2, 3));
        // Taken after the selection move, so that the comparison below covers the refused plan
        // alone.
        const auto parses = canvas.parseCount();

        EXPECT_FALSE(canvas.applyEditPlan(EditPlan{test.edits, EditorSelection::caret(0)}));
        EXPECT_EQ(canvas.toolTip().toStdString(), sentence(test.reason));
        EXPECT_EQ(VeltoMacCanvasView::lastRefusal(), sentence(test.reason));
        EXPECT_EQ(local.beeps, 1);
        EXPECT_EQ(local.announcements, std::vector<std::string>{sentence(test.reason)});
        EXPECT_EQ(view.document->text(), "0123456789");
        // The plan asked for a caret at 0. Finding 2 to 3 still selected shows that a refusal
        // drops the plan's selection along with its edits.
        EXPECT_EQ(view.document->editPath().selection(), EditorSelection(2, 3));
        EXPECT_EQ(view.document->editPath().history().undoDepth(), 0);
        EXPECT_EQ(canvas.parseCount(), parses);

        // A later success keeps the tool tip and the process-wide sentence.
        EXPECT_TRUE(canvas.applyEditPlan(EditPlan{{edit(0, 1, "a")}, EditorSelection::caret(1)}));
        EXPECT_EQ(canvas.toolTip().toStdString(), sentence(test.reason));
        EXPECT_EQ(VeltoMacCanvasView::lastRefusal(), sentence(test.reason));
    }
}

TEST_F(CanvasEditingTest, WithoutAnEditPathEditsAnswerFalseSilentlyAndInlineTogglesBeep) {
    // The window is used without opening a document, so the canvas has no edit path for the calls
    // below.
    CanvasWindow view(services);
    VeltoMacCanvasView& canvas = *view.canvas;
    canvas.setMode(Mode::rendered);
    EXPECT_FALSE(canvas.applyEditPlan(EditPlan{{edit(0, 0, "x")}, EditorSelection::caret(1)}));
    canvas.insertLiteralText("*", UndoCoalescingClass::typing);
    canvas.undo();
    canvas.toggleBulletList();
    canvas.toggleTaskItem();
    EXPECT_FALSE(canvas.toggleTaskBox({0, 3}, true));
    EXPECT_EQ(canvas.editSource(), nullptr);
    // With no text to scan, the offset comes back as it was given.
    EXPECT_EQ(canvas.nextScalarStart(5), 5u);
    EXPECT_EQ(services.beeps, 0);
    EXPECT_FALSE(VeltoMacCanvasView::lastRefusal());
    // Up to here the beep count is 0; the inline toggle is the one call in this test that answers
    // a missing edit path with a beep.
    canvas.toggleBold();
    EXPECT_EQ(services.beeps, 1);
}

TEST_F(CanvasEditingTest, AnEditThatEvictsUndoStepsShowsTheLimitBannerOnce) {
    CanvasWindow view(services);
    view.open("x");
    VeltoMacCanvasView& canvas = *view.canvas;
    const auto banners = [&] { return countOf(services.announcements, "KX-LIM-018"); };
    const auto structural = [&] {
        // The structural class keeps these insertions from merging into one undo step. If they
        // merged, the loop below would not fill the history and the eviction would not come on the
        // next edit.
        return EditPlan{{edit(0, 0, "y")}, EditorSelection::caret(1), UndoCoalescingClass::structural};
    };
    // Fills the history exactly to its limit, which must not raise the banner yet. One more edit
    // pushes out an old step, and that edit is the one announced.
    for (int64_t step = 0; step < UndoHistory::maximumRecords; ++step) ASSERT_TRUE(canvas.applyEditPlan(structural()));
    EXPECT_EQ(banners(), 0);
    ASSERT_TRUE(canvas.applyEditPlan(structural()));
    EXPECT_EQ(banners(), 1);
    EXPECT_EQ(countOf(services.announcements, "The oldest undo actions were released to keep history bounded"), 1);
}

TEST_F(CanvasEditingTest, TypedMarkupBeginsAnInputtingRangeAtTheCaret) {
    struct Case {
        const char* label;
        std::string typed;
        std::optional<ByteRange> before;
        std::optional<ByteRange> after;
    };
    // "ab|cd": every insertion is at 2.
    const std::vector<Case> cases = {
        {"asterisk", "*", std::nullopt, ByteRange{2, 3}},
        {"every markup byte", "#$*+-=_`~", std::nullopt, ByteRange{2, 11}},
        {"letter", "a", std::nullopt, std::nullopt},
        {"markup and a letter", "*a", std::nullopt, std::nullopt},
        {"asterisk inside a range", "*", ByteRange{0, 2}, ByteRange{0, 3}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        CanvasServices local;
        CanvasWindow view(local);
        view.open("abcd");
        auto& path = view.document->editPath();
        view.canvas->moveSelection(EditorSelection::caret(2));
        // Begun after the caret is placed, since moving the selection can end a range. The caret
        // at 2 sits on the upper bound of 0 to 2, which still counts as inside.
        if (test.before) path.beginInputting(*test.before);
        view.canvas->insertLiteralText(test.typed, UndoCoalescingClass::typing);
        EXPECT_EQ(view.document->text(), "ab" + test.typed + "cd");
        EXPECT_EQ(path.selection(), EditorSelection::caret(2 + test.typed.size()));
        EXPECT_EQ(path.inputting(), test.after);
    }
}

// "#", "+" and "-" are markup only where a line's content starts: typed
// after other text on the line they are plain, so nothing of the paragraph
// that follows is taken for markup being typed (nor shaded as such).
TEST_F(CanvasEditingTest, BlockMarkersTypedInsideALineArePlainText) {
    struct Case {
        const char* label;
        std::string text; // typed into at its end
        std::string typed;
        bool inputting;
    };
    // Line start here means the start of the content, after indentation, a quote marker or an
    // ordinal, and after a CR LF as well as an LF. A table's delimiter row accepts the hyphen
    // further along the line. In the last row the asterisk makes the whole insertion count as
    // markup, even though its hyphen alone would not.
    const std::vector<Case> cases = {
        {"a hyphen in a word", "A well", "-", false},
        {"a dash between words", "A word ", "-", false},
        {"a plus after a letter", "C", "++", false},
        {"a number sign after a letter", "C", "#", false},
        {"a hyphen on an empty document", "", "-", true},
        {"a heading marker at a line's start", "Para\n\n", "#", true},
        {"after a CRLF line end", "Para\r\n", "-", true},
        {"after indentation", "- a\n  ", "+", true},
        {"after a quote marker", "> ", "-", true},
        {"after an ordinal", "1. ", "#", true},
        {"in a table's delimiter row", "| a | b |\n| :", "-", true},
        {"an inline marker after a letter", "word", "*", true},
        {"a block marker with an inline one", "word", "-*", true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        CanvasServices local;
        CanvasWindow view(local);
        view.open(test.text);
        view.canvas->moveSelection(EditorSelection::caret(test.text.size()));
        view.canvas->insertLiteralText(test.typed, UndoCoalescingClass::typing);
        // Asserted, because the inputting check below means nothing if the text was not inserted
        // as expected.
        ASSERT_EQ(view.document->text(), test.text + test.typed);
        EXPECT_EQ(view.document->editPath().inputting().has_value(), test.inputting);
    }

    // Typed key by key, a hyphenated word leaves the rest of its line alone.
    CanvasWindow view(services);
    view.open("");
    // One insertion per key matters: the hyphen arrives alone after "well", which is the case
    // where it could be taken for a marker. Passing the phrase in one call would mix it with
    // letters and miss that.
    for (const char key : std::string("A well-known phrase goes on"))
        view.canvas->insertLiteralText(std::string(1, key), UndoCoalescingClass::typing);
    EXPECT_EQ(view.document->editPath().inputting(), std::nullopt);
    // The visible text equals the typed text, so no part of the line has been hidden.
    EXPECT_EQ(view.canvas->visibleTextForTesting({0, view.document->text().size()}), "A well-known phrase goes on");
}

// A task item typed key by key shows its checkbox in place of "[ ]" and "[x]",
// empty or not, as the item's text goes on.
TEST_F(CanvasEditingTest, ATypedTaskItemShowsItsBoxInPlaceOfItsMarker) {
    for (const std::string_view box : {"[ ]", "[x]"}) {
        SCOPED_TRACE(box);
        CanvasServices local;
        CanvasWindow view(local);
        view.open("Some text.\n\n");
        VeltoMacCanvasView& canvas = *view.canvas;
        // The item starts where the opened text ends, at byte 12, after the paragraph and its
        // blank line. Later checks read from here so that the paragraph does not count.
        const uint64_t item = view.document->text().size();
        canvas.moveSelection(EditorSelection::caret(item));
        // The trailing space completes the marker, so the item is still empty when the box is
        // first checked.
        for (const char key : "- " + std::string(box) + " ") canvas.insertLiteralText(std::string(1, key), UndoCoalescingClass::typing);
        // The shown text without the blanks around the hidden markers.
        const auto shown = [&] {
            std::string text = canvas.visibleTextForTesting({item, view.document->text().size()});
            // Drops spaces inside the item's text too, which is why the word typed below has none.
            std::erase(text, ' ');
            return text;
        };
        EXPECT_EQ(canvas.taskCheckboxRectsForTesting().size(), 1u);
        EXPECT_EQ(shown(), "");
        for (const char key : std::string("milk")) canvas.insertLiteralText(std::string(1, key), UndoCoalescingClass::typing);
        EXPECT_EQ(shown(), "milk");
        EXPECT_EQ(canvas.taskCheckboxRectsForTesting().size(), 1u);
    }
}

TEST_F(CanvasEditingTest, InlineTogglesAtACaretKeepBothDelimitersInputting) {
    struct Case {
        std::string_view action;
        std::string text;
        ByteRange inputting;
    };
    // The caret belongs halfway between the delimiters. Bold inserts four bytes at 10, giving the
    // range 10 to 14 and a caret at 12; italic inserts two, giving 10 to 12 and a caret at 11.
    const std::vector<Case> cases = {
        {"toggleBold:", "0123456789**** tail", {10, 14}},
        {"toggleItalic:", "0123456789** tail", {10, 12}},
        {"toggleStrikethrough:", "0123456789~~~~ tail", {10, 14}},
        {"toggleInlineCode:", "0123456789`` tail", {10, 12}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.action);
        CanvasServices local;
        CanvasWindow view(local);
        view.open("0123456789 tail");
        view.canvas->moveSelection(EditorSelection::caret(10));
        perform(*view.canvas, test.action);
        EXPECT_EQ(view.document->text(), test.text);
        EXPECT_EQ(view.document->editPath().selection(), EditorSelection::caret(10 + (test.inputting.upperBound - test.inputting.lowerBound) / 2));
        EXPECT_EQ(view.document->editPath().inputting(), test.inputting);
        EXPECT_EQ(local.beeps, 0);
    }
}

TEST_F(CanvasEditingTest, FreshDelimitersStayVisibleUntilTheCaretLeavesThem) {
    CanvasWindow view(services);
    view.open("0123456789 tail");
    VeltoMacCanvasView& canvas = *view.canvas;
    // Reports a partial overlap as hidden too, so a false answer means that not one byte of the
    // range is concealed.
    const auto hides = [&](ByteRange range) {
        return std::ranges::any_of(canvas.concealedRanges(),
                                   [&](ByteRange hidden) { return hidden.overlaps(range); });
    };
    canvas.moveSelection(EditorSelection::caret(10));
    canvas.toggleBold();
    // The letter lands between the delimiters, at 12, and pushes the closing pair from 12 to 14 up
    // to 13 to 15.
    canvas.insertLiteralText("a", UndoCoalescingClass::typing);
    ASSERT_EQ(view.document->text(), "0123456789**a** tail");
    EXPECT_FALSE(hides({10, 12}));
    EXPECT_FALSE(hides({13, 15}));
    // The caret leaves the inputting range here. No edit takes place, so the selection move alone
    // must bring the concealment up to date.
    canvas.moveSelection(EditorSelection::caret(0));
    EXPECT_TRUE(hides({10, 12}));
    EXPECT_TRUE(hides({13, 15}));
}

TEST_F(CanvasEditingTest, BoldOverASelectionWrapsItAndEndsInputting) {
    CanvasWindow view(services);
    view.open("say word now");
    auto& path = view.document->editPath();
    view.canvas->moveSelection(EditorSelection(4, 8));
    // An older range, apart from the selected word, is set up so that the test can tell ending it
    // from never having had one.
    path.beginInputting({0, 3});
    view.canvas->toggleBold();
    EXPECT_EQ(view.document->text(), "say **word** now");
    EXPECT_FALSE(path.inputting());
}

TEST_F(CanvasEditingTest, ARefusedBoldAtACaretMarksNothingAsTyped) {
    CanvasWindow view(services);
    VeltoPieceTableLimits limits;
    // The text has 21 bytes, so one more would fit, but the four asterisks would make 25. The
    // refusal therefore comes from the edit and not from opening the document.
    limits.maximumDocumentBytes = 22; // room for less than "****"
    openLimited(view, "before **kept** after", limits);
    auto& path = view.document->editPath();
    view.canvas->moveSelection(EditorSelection::caret(21));
    view.canvas->toggleBold();
    EXPECT_EQ(view.document->text(), "before **kept** after");
    EXPECT_FALSE(path.inputting());
    EXPECT_EQ(VeltoMacCanvasView::lastRefusal(), sentence("documentLimit(actualBytes: 25, maximumBytes: 22)"));
    EXPECT_EQ(services.beeps, 1);
}

TEST_F(CanvasEditingTest, LinePrefixTogglesAddAndRemoveTheirPrefix) {
    struct Case {
        std::string_view action;
        std::string text;
        std::string toggled;
    };
    // The rows come in pairs that undo one another: lines without the prefix gain it, and lines
    // that have it lose it. The selection spans both lines, so both must change together.
    const std::vector<Case> cases = {
        {"toggleBlockQuote:", "one\ntwo", "> one\n> two"},
        {"toggleBlockQuote:", "> one\n> two", "one\ntwo"},
        {"toggleBulletList:", "one\ntwo", "- one\n- two"},
        {"toggleBulletList:", "- one\n- two", "one\ntwo"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        CanvasServices local;
        CanvasWindow view(local);
        view.open(test.text);
        view.canvas->moveSelection(EditorSelection(0, test.text.size()));
        perform(*view.canvas, test.action);
        EXPECT_EQ(view.document->text(), test.toggled);
        EXPECT_EQ(local.beeps, 0);
    }
}

TEST_F(CanvasEditingTest, TaskItemToggleFindsTheBoxNearOrBeforeTheCaret) {
    // The box occupies bytes 2 to 5, so a caret at 45 lies 40 bytes past its end.
    const std::string near = "- [ ] " + std::string(40, 'a') + "\n";
    const std::string far = "- [ ] one\n- [x] two\n\nA later paragraph, well over sixty-four bytes after the last box.\n";
    struct Case {
        const char* label;
        std::string text;
        uint64_t caret;
        Mode mode;
        std::string toggled;
    };
    // From a later paragraph the nearest box before the caret is chosen, so "two" loses its mark
    // and "one" stays as it was. A box that lies after the caret is not picked, even a few bytes
    // away. That case and the view mode leave the text alone without a beep.
    const std::vector<Case> cases = {
        {"40 bytes after the box", near, 5 + 40, Mode::rendered, "- [x] " + std::string(40, 'a') + "\n"},
        {"in a later paragraph", far, far.size() - 1, Mode::rendered,
         "- [ ] one\n- [ ] two\n\nA later paragraph, well over sixty-four bytes after the last box.\n"},
        {"source-code mode", far, 3, Mode::sourceCode,
         "- [x] one\n- [x] two\n\nA later paragraph, well over sixty-four bytes after the last box.\n"},
        {"view mode", far, 3, Mode::view, far},
        {"before every box", "text\n\n- [ ] item\n", 2, Mode::rendered, "text\n\n- [ ] item\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        CanvasServices local;
        CanvasWindow view(local);
        view.open(test.text, test.mode);
        view.canvas->moveSelection(EditorSelection::caret(test.caret));
        perform(*view.canvas, "toggleTaskItem:");
        EXPECT_EQ(view.document->text(), test.toggled);
        EXPECT_EQ(local.beeps, 0);
    }
}

TEST_F(CanvasEditingTest, TaskBoxToggleCanKeepTheSelection) {
    for (bool preserving : {true, false}) {
        SCOPED_TRACE(preserving);
        CanvasServices local;
        CanvasWindow view(local);
        view.open("- [ ] one two\n");
        view.canvas->moveSelection(EditorSelection(7, 10));
        // The range covers the brackets and the character between them. Ticking swaps one byte for
        // another, so the offsets 7 to 10 still mark the same text afterwards.
        EXPECT_TRUE(view.canvas->toggleTaskBox({2, 5}, preserving));
        EXPECT_EQ(view.document->text(), "- [x] one two\n");
        if (preserving) EXPECT_EQ(view.document->editPath().selection(), EditorSelection(7, 10));
        else EXPECT_NE(view.document->editPath().selection(), EditorSelection(7, 10));
        // The view mode refuses.
        view.canvas->setMode(Mode::view);
        // The return value and the text are both checked: had the call gone through, it would have
        // cleared the box again.
        EXPECT_FALSE(view.canvas->toggleTaskBox({2, 5}, preserving));
        EXPECT_EQ(view.document->text(), "- [x] one two\n");
    }
}

TEST_F(CanvasEditingTest, UndoAndRedoRefreshAlwaysAndBeepInTheViewMode) {
    CanvasWindow view(services);
    view.open("abc");
    VeltoMacCanvasView& canvas = *view.canvas;
    ASSERT_TRUE(canvas.applyEditPlan(EditPlan{{edit(3, 3, "d")}, EditorSelection::caret(4)}));

    canvas.setMode(Mode::view);
    // The edit made above is still there to undo, so the beep comes from the mode and not from an
    // empty history. The undo after the switch to source-code mode proves that the step was kept.
    perform(canvas, "undo:");
    EXPECT_EQ(services.beeps, 1);
    EXPECT_EQ(view.document->text(), "abcd");

    canvas.setMode(Mode::sourceCode);
    perform(canvas, "undo:");
    EXPECT_EQ(view.document->text(), "abc");
    perform(canvas, "redo:");
    EXPECT_EQ(view.document->text(), "abcd");
    // Nothing left to redo: still a refresh, no beep.
    const auto parses = canvas.parseCount();
    perform(canvas, "redo:");
    EXPECT_GT(canvas.parseCount(), parses);
    EXPECT_EQ(services.beeps, 1);
}

TEST_F(CanvasEditingTest, SelectionMovesRelayOutOnlyWhenConcealmentMayChange) {
    struct Case {
        const char* label;
        Mode mode;
        std::optional<ByteRange> inputting;
        uint64_t from;
        uint64_t to;
        bool relayout;
    };
    // Moving from 1 to 3 leaves the range 0 to 2, so its markup may become hidden and the layout
    // must be redone. Moving from 1 to 2 stays within 0 to 3 and needs none. Source-code mode
    // skips the layout even when the caret leaves the range.
    const std::vector<Case> cases = {
        {"within plain text", Mode::rendered, std::nullopt, 0, 2, false},
        {"leaving the inputting range", Mode::rendered, ByteRange{0, 2}, 1, 3, true},
        {"inside the inputting range", Mode::rendered, ByteRange{0, 3}, 1, 2, false},
        {"source-code mode", Mode::sourceCode, ByteRange{0, 2}, 1, 3, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        CanvasServices local;
        CanvasWindow view(local);
        view.open("text and more", test.mode);
        VeltoMacCanvasView& canvas = *view.canvas;
        canvas.moveSelection(EditorSelection::caret(test.from));
        if (test.inputting) view.document->editPath().beginInputting(*test.inputting);
        // Read after the caret and the range are set up, so layouts caused by the preparation are
        // not counted.
        const auto layouts = canvas.layoutCount();
        canvas.moveSelection(EditorSelection::caret(test.to));
        EXPECT_EQ(canvas.layoutCount() > layouts, test.relayout);
        EXPECT_EQ(view.document->editPath().selection(), EditorSelection::caret(test.to));
    }
    // Both ends are clamped to the text.
    CanvasWindow view(services);
    view.open("abc");
    // The text has three bytes, so the end at 99 becomes 3 while the start at 1 stays.
    view.canvas->moveSelection(EditorSelection(1, 99));
    EXPECT_EQ(view.document->editPath().selection(), EditorSelection(1, 3));
}

TEST_F(CanvasEditingTest, NextScalarStartStepsOverContinuationBytes) {
    CanvasWindow view(services);
    // The characters start at bytes 0, 1, 3 and 6, the stray bytes are 10 and 11, and z is 12 of
    // 13 bytes in all. The z also ends the last hex escape; a letter from a to f in its place
    // would be read as part of it.
    view.open("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x80\x80z"); // a é € 😀, two stray continuations, z
    struct Case {
        uint64_t offset;
        uint64_t next;
    };
    // From inside a character the result is the start of the next one, so 2 gives 3. From 6 the
    // scan passes the character's own continuation bytes and the two strays, giving 12. At or past
    // the end it gives the length, 13.
    for (const Case& test : {Case{0, 1}, Case{1, 3}, Case{2, 3}, Case{3, 6}, Case{6, 12}, Case{7, 12}, Case{12, 13},
                             Case{13, 13}, Case{40, 13}})
        EXPECT_EQ(view.canvas->nextScalarStart(test.offset), test.next) << test.offset;
    EXPECT_EQ(view.canvas->editSource(), view.document->source.get());
}

// A document that answers editing requests when the test says so.
class GateDocument : public Document, public VeltoMacEditingGate {
public:
    struct Request {
        Mode mode;
        bool explains;
        std::function<void(bool)> completion;
    };
    std::vector<Request> requests;
    // Stores a copy of the completion without calling it, so a test can answer later, refuse, or
    // answer after the canvas has been destroyed.
    void requestEditing(Mode mode, bool explains, const std::function<void(bool)>& completion) override {
        requests.push_back({mode, explains, completion});
    }
};

TEST_F(CanvasEditingTest, ModeSwitchesWithoutADocumentHappenAtOnce) {
    struct Case {
        std::string_view action;
        Mode from;
        Mode to;
    };
    // The two toggles are not mirror images: toggleEditing: returns to the view mode from either
    // editing mode, while toggleSourceCodeMode: goes from source code to rendered and does not
    // lead back to view.
    const std::vector<Case> cases = {
        {"toggleEditing:", Mode::view, Mode::rendered},   {"toggleEditing:", Mode::rendered, Mode::view},
        {"toggleEditing:", Mode::sourceCode, Mode::view}, {"toggleSourceCodeMode:", Mode::view, Mode::sourceCode},
        {"toggleSourceCodeMode:", Mode::rendered, Mode::sourceCode},
        {"toggleSourceCodeMode:", Mode::sourceCode, Mode::rendered},
    };
    for (const Case& test : cases) {
        CanvasServices local;
        CanvasWindow view(local);
        view.open("text", test.from);
        perform(*view.canvas, test.action);
        EXPECT_EQ(view.canvas->mode(), test.to) << test.action << " from " << VeltoMacCanvasView::rawValue(test.from);
    }
}

TEST_F(CanvasEditingTest, LeavingTheViewModeWaitsForTheDocumentsAnswer) {
    GateDocument document;
    auto window = std::make_unique<QMainWindow>();
    auto* scrollView = new CanvasScrollView;
    auto* canvas = new VeltoMacCanvasView(nullptr, services.environment());
    scrollView->setCanvas(canvas);
    window->setCentralWidget(scrollView);
    // The canvas must sit in a window that belongs to the gate document, since that is how its
    // requests get there. The text comes from a separate EditingDocument, which has no part in the
    // answer.
    document.addWindowController(std::make_unique<WindowController>(std::move(window)));
    document.firstWindow()->resize(600, 400);
    document.firstWindow()->show();
    EditingDocument text("text");
    canvas->configure(text.sharedEditPath());
    // Tracks the canvas's lifetime, because the raw pointer tells nothing once the scroll view has
    // been deleted.
    QPointer<VeltoMacCanvasView> guarded(canvas);

    // Refused (the document explains): the canvas stays in the view mode.
    perform(*canvas, "toggleSourceCodeMode:");
    ASSERT_EQ(document.requests.size(), 1u);
    EXPECT_EQ(document.requests[0].mode, Mode::sourceCode);
    EXPECT_TRUE(document.requests[0].explains);
    EXPECT_EQ(canvas->mode(), Mode::view);
    // The answer arrives after the action has returned. The mode is checked both before and after
    // it, so neither the request nor a refusal may switch the canvas.
    document.requests[0].completion(false);
    EXPECT_EQ(canvas->mode(), Mode::view);

    // Allowed later: the switch happens with the answer.
    perform(*canvas, "toggleEditing:");
    ASSERT_EQ(document.requests.size(), 2u);
    EXPECT_EQ(document.requests[1].mode, Mode::rendered);
    EXPECT_EQ(canvas->mode(), Mode::view);
    document.requests[1].completion(true);
    EXPECT_EQ(canvas->mode(), Mode::rendered);

    // Leaving an editing mode does not ask.
    perform(*canvas, "toggleSourceCodeMode:");
    perform(*canvas, "toggleEditing:");
    EXPECT_EQ(canvas->mode(), Mode::view);
    EXPECT_EQ(document.requests.size(), 2u);

    // An answer after the canvas is gone does nothing.
    perform(*canvas, "toggleEditing:");
    ASSERT_EQ(document.requests.size(), 3u);
    // Destroys the canvas with its scroll view while the third request is unanswered. From here on
    // the canvas pointer dangles, and the completion below must not reach the object.
    delete scrollView;
    EXPECT_FALSE(guarded);
    document.requests[2].completion(true);
}

TEST_F(CanvasEditingTest, TheCanvasAnswersOnlyItsOwnActions) {
    CanvasWindow view(services);
    EXPECT_FALSE(view.canvas->respondsToAction("toggleZenMode:"));
    // The trailing colon is part of an action's name, so "undo" is not the same as "undo:".
    EXPECT_FALSE(view.canvas->respondsToAction("undo"));
    QAction item;
    // Called directly, since the perform helper would fail on an action the canvas does not
    // respond to.
    view.canvas->performAction("toggleZenMode:", item); // nothing happens
    EXPECT_EQ(view.canvas->mode(), Mode::view);
}

} // namespace
} // namespace velto

namespace velto {
namespace {

// Every edit that writes a line break writes the one the document already
// uses: keys, paste and block commands alike.
TEST_F(CanvasEditingTest, LineBreaksTakeTheDocumentsLineEnding) {
    using Act = std::function<void(CanvasWindow&)>;
    // Captures by value, because the returned function runs later, in the loop, when the arguments
    // of this call are gone.
    const auto key = [](Qt::Key pressed, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return Act([=](CanvasWindow& view) { QTest::keyClick(view.canvas, pressed, modifiers); });
    };
    // Fills the fixture's pasteboard just before pasting. This is why the loop below opens its
    // windows over the shared services and not over a local set, whose pasteboard would be empty.
    const auto paste = [this](std::string text) {
        return Act([this, text](CanvasWindow& view) {
            services.pasteboard.set({{"text/plain", text}});
            view.canvas->paste();
        });
    };
    const auto command = [](EditorCommand chosen) {
        return Act([=](CanvasWindow& view) { ASSERT_TRUE(view.canvas->perform(chosen)); });
    };
    // The first text has its carriage return at 19 and its line feed at 20. A caret at 20
    // therefore stands between them, and the result must match that for 19, without splitting the
    // pair. Pasted text is converted whatever it brings: LF, lone CR and CR LF each turn into the
    // document's ending. The table and the rule go below the caret's line, set apart by blank
    // lines that use the same ending.
    const struct {
        const char* label;
        const char* text;
        uint64_t caret;
        Act act;
        const char* expected;
    } cases[] = {
        {"return, CR LF", "Included tools are:\r\nnext\r\n", 19, key(Qt::Key_Return),
         "Included tools are:\r\n\r\nnext\r\n"},
        {"return with the caret after the carriage return", "Included tools are:\r\nnext\r\n", 20,
         key(Qt::Key_Return), "Included tools are:\r\n\r\nnext\r\n"},
        {"return, lone CR", "a\rb", 3, key(Qt::Key_Return), "a\rb\r"},
        {"return, LF", "a\nb", 3, key(Qt::Key_Return), "a\nb\n"},
        {"list continued, CR LF", "- a\r\n", 3, key(Qt::Key_Return), "- a\r\n- \r\n"},
        {"shift return, CR LF", "a\r\nb", 1, key(Qt::Key_Return, Qt::ShiftModifier), "a\r\n\r\nb"},
        {"paste, CR LF", "a\r\nb", 1, paste("x\ny\rz\r\n"), "ax\r\ny\r\nz\r\n\r\nb"},
        {"paste, LF", "a\nb", 1, paste("x\r\ny"), "ax\ny\nb"},
        {"table, CR LF", "a\r\n", 0, command(EditorCommand::table),
         "a\r\n\r\n|  |  |\r\n| --- | --- |\r\n|  |  |\r\n\r\n"},
        {"rule, CR LF", "a\r\nb\r\n", 0, command(EditorCommand::horizontalRule), "a\r\n\r\n---\r\n\r\nb\r\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        CanvasWindow view(services);
        // Opened in an editing mode, since the view mode refuses edits, and with the breaks left
        // as plain source text.
        view.open(test.text, Mode::sourceCode);
        view.canvas->moveSelection(EditorSelection::caret(test.caret));
        test.act(view);
        // Compares the whole text byte for byte, so a stray LF or a doubled CR shows up anywhere
        // in the document, not just at the caret.
        EXPECT_EQ(view.document->text(), test.expected);
    }
}

} // namespace
} // namespace velto
