/*
 * Sends real key clicks and named commands to a canvas and checks the resulting text, selection,
 * beeps and announcements. Key tests mostly go through a helper that reopens the document, places
 * the selection, records the selectors the canvas performs and returns the outcome, so one case
 * cannot affect the next. Commands that are easier to name than to type are run directly by
 * selector. Two further tests settle which keys the canvas claims ahead of application shortcuts.
 * Offsets are UTF-8 byte positions, and a selection is an anchor followed by a focus.
 */
#include "desktop/tests/canvas/CanvasTestSupport.hpp"

#include <QKeyEvent>
#include <QTest>

#include "desktop/shell/VeltoKeyBindings.hpp"
#include "desktop/shell/VeltoKeySequence.hpp"

namespace velto {
namespace {

using testing::CanvasServices;
using testing::CanvasWindow;
using Mode = VeltoMacCanvasView::Mode;
using Selectors = std::vector<std::string>;

class CanvasKeyboardTest : public testing::CanvasTest {};

// Each line its own display line in the source-code mode. Offsets: "one " 0..4, "two" 4..7, " three" 7..13, line feed 13; "four" 14,
// line feed 27; "seven" 28..33.
constexpr std::string_view prose = "one two three\nfour five six\nseven";

// What one key click left behind: the selectors in the order they were performed, the whole text
// and the selection.
struct Keyed {
    Selectors selectors;
    std::string text;
    EditorSelection selection;
};

// Opening anew resets text and selection, so one window can serve many calls. Source-code mode is
// the default because its display lines match the physical lines, which makes line motions
// predictable.
Keyed press(CanvasWindow& view, EditorSelection start, int key, Qt::KeyboardModifiers modifiers,
            std::string_view document = prose, Mode mode = Mode::sourceCode) {
    view.open(document, mode);
    view.canvas->moveSelection(start);
    Selectors received;
    // Installed after the selection is placed, so only selectors caused by the key are recorded.
    view.canvas->onCommandForTesting = [&](std::string_view selector) { received.emplace_back(selector); };
    QTest::keyClick(view.canvas, static_cast<Qt::Key>(key), modifiers);
    // The hook refers to a local vector and the window outlives this call, so it must be removed
    // before returning.
    view.canvas->onCommandForTesting = nullptr;
    return {received, view.document->text(), view.document->editPath().selection()};
}

// Runs the key table against the canvas: each row gives a key, its start selection and the
// selectors, text and selection it must produce. An empty selector list means the key was typed as
// text or left for a menu action.
TEST_F(CanvasKeyboardTest, EveryBindingPerformsItsSelectors) {
    CanvasServices services;
    CanvasWindow view(services);
    const std::string text(prose);
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers control = Qt::ControlModifier;
    const Qt::KeyboardModifiers controlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        EditorSelection start;
        Selectors selectors;
        std::string text;
        // Rows without a value are covered by the next test, which checks only the direction of
        // the move.
        std::optional<EditorSelection> selection; // none where the layout decides
    };
    // Shifted motions keep the anchor and move the focus: Shift+Left from {5, 5} gives {5, 4}.
    // Control+Up and Control+Down perform two selectors in sequence: from 16 the caret steps back
    // to 15 and then to the paragraph start at 14, or forward to 17 and then to the end at 27.
    // Deleting the word before 7 removes bytes 4 to 7 only, so both spaces around "two" remain.
    // Typing over {0, 3} replaces "one" and leaves the caret at 1.
    const Case cases[] = {
        {"left", Qt::Key_Left, none, {5, 5}, {"moveLeft:"}, text, EditorSelection{4, 4}},
        {"keypad left", Qt::Key_Left, keypad, {5, 5}, {"moveLeft:"}, text, EditorSelection{4, 4}},
        {"shift left", Qt::Key_Left, shift, {5, 5}, {"moveLeftAndModifySelection:"}, text, EditorSelection{5, 4}},
        {"right", Qt::Key_Right, none, {5, 5}, {"moveRight:"}, text, EditorSelection{6, 6}},
        {"shift right", Qt::Key_Right, shift, {5, 5}, {"moveRightAndModifySelection:"}, text, EditorSelection{5, 6}},
        {"up", Qt::Key_Up, none, {14, 14}, {"moveUp:"}, text, EditorSelection{0, 0}},
        {"shift up", Qt::Key_Up, shift, {14, 14}, {"moveUpAndModifySelection:"}, text, EditorSelection{14, 0}},
        {"down", Qt::Key_Down, none, {0, 0}, {"moveDown:"}, text, EditorSelection{14, 14}},
        {"shift down", Qt::Key_Down, shift, {0, 0}, {"moveDownAndModifySelection:"}, text, EditorSelection{0, 14}},
        {"word left", Qt::Key_Left, control, {6, 6}, {"moveWordLeft:"}, text, EditorSelection{4, 4}},
        {"shift word left", Qt::Key_Left, controlShift, {6, 6}, {"moveWordLeftAndModifySelection:"}, text,
         EditorSelection{6, 4}},
        {"word right", Qt::Key_Right, control, {5, 5}, {"moveWordRight:"}, text, EditorSelection{7, 7}},
        {"shift word right", Qt::Key_Right, controlShift, {5, 5}, {"moveWordRightAndModifySelection:"}, text,
         EditorSelection{5, 7}},
        {"home", Qt::Key_Home, none, {6, 6}, {"moveToBeginningOfLine:"}, text, EditorSelection{0, 0}},
        {"shift home", Qt::Key_Home, shift, {6, 6}, {"moveToBeginningOfLineAndModifySelection:"}, text,
         EditorSelection{6, 0}},
        {"end", Qt::Key_End, none, {6, 6}, {"moveToEndOfLine:"}, text, EditorSelection{13, 13}},
        {"shift end", Qt::Key_End, shift, {6, 6}, {"moveToEndOfLineAndModifySelection:"}, text,
         EditorSelection{6, 13}},
        {"document start", Qt::Key_Home, control, {16, 16}, {"moveToBeginningOfDocument:"}, text,
         EditorSelection{0, 0}},
        {"shift document start", Qt::Key_Home, controlShift, {16, 16},
         {"moveToBeginningOfDocumentAndModifySelection:"}, text, EditorSelection{16, 0}},
        {"document end", Qt::Key_End, control, {16, 16}, {"moveToEndOfDocument:"}, text, EditorSelection{33, 33}},
        {"shift document end", Qt::Key_End, controlShift, {16, 16}, {"moveToEndOfDocumentAndModifySelection:"}, text,
         EditorSelection{16, 33}},
        {"page up", Qt::Key_PageUp, none, {30, 30}, {"pageUp:"}, text, std::nullopt},
        {"shift page up", Qt::Key_PageUp, shift, {30, 30}, {"pageUpAndModifySelection:"}, text, std::nullopt},
        {"page down", Qt::Key_PageDown, none, {0, 0}, {"pageDown:"}, text, std::nullopt},
        {"shift page down", Qt::Key_PageDown, shift, {0, 0}, {"pageDownAndModifySelection:"}, text, std::nullopt},
        {"paragraph start", Qt::Key_Up, control, {16, 16}, {"moveBackward:", "moveToBeginningOfParagraph:"}, text,
         EditorSelection{14, 14}},
        {"paragraph end", Qt::Key_Down, control, {16, 16}, {"moveForward:", "moveToEndOfParagraph:"}, text,
         EditorSelection{27, 27}},
        {"extend to paragraph start", Qt::Key_Up, controlShift, {16, 16},
         {"moveParagraphBackwardAndModifySelection:"}, text, std::nullopt},
        {"extend to paragraph end", Qt::Key_Down, controlShift, {16, 16}, {"moveParagraphForwardAndModifySelection:"},
         text, std::nullopt},
        {"backspace", Qt::Key_Backspace, none, {5, 5}, {"deleteBackward:"}, "one wo three\nfour five six\nseven",
         EditorSelection{4, 4}},
        {"shift backspace", Qt::Key_Backspace, shift, {5, 5}, {"deleteBackward:"},
         "one wo three\nfour five six\nseven", EditorSelection{4, 4}},
        {"delete", Qt::Key_Delete, none, {5, 5}, {"deleteForward:"}, "one to three\nfour five six\nseven",
         EditorSelection{5, 5}},
        {"delete word backward", Qt::Key_Backspace, control, {7, 7}, {"deleteWordBackward:"},
         "one  three\nfour five six\nseven", EditorSelection{4, 4}},
        {"delete word forward", Qt::Key_Delete, control, {4, 4}, {"deleteWordForward:"},
         "one  three\nfour five six\nseven", EditorSelection{4, 4}},
        {"delete to line start", Qt::Key_Backspace, controlShift, {7, 7}, {"deleteToBeginningOfLine:"},
         " three\nfour five six\nseven", EditorSelection{0, 0}},
        {"delete to line end", Qt::Key_Delete, controlShift, {7, 7}, {"deleteToEndOfLine:"},
         "one two\nfour five six\nseven", EditorSelection{7, 7}},
        {"return", Qt::Key_Return, none, {7, 7}, {"insertNewline:"}, "one two\n three\nfour five six\nseven",
         EditorSelection{8, 8}},
        {"keypad enter", Qt::Key_Enter, keypad, {7, 7}, {"insertNewline:"}, "one two\n three\nfour five six\nseven",
         EditorSelection{8, 8}},
        {"shift return", Qt::Key_Return, shift, {7, 7}, {"insertLineBreak:"}, "one two\n three\nfour five six\nseven",
         EditorSelection{8, 8}},
        {"shift keypad enter", Qt::Key_Enter, shift | keypad, {7, 7}, {"insertLineBreak:"},
         "one two\n three\nfour five six\nseven", EditorSelection{8, 8}},
        {"tab in a paragraph", Qt::Key_Tab, none, {3, 3}, {"insertTab:"}, "one\t two three\nfour five six\nseven",
         EditorSelection{4, 4}},
        {"back-tab outside a list", Qt::Key_Backtab, shift, {3, 3}, {"insertBacktab:"}, text, EditorSelection{3, 3}},
        {"escape", Qt::Key_Escape, none, {3, 3}, {"cancelOperation:"}, text, EditorSelection{3, 3}},
        {"copy", Qt::Key_Insert, control, {0, 3}, {"copy:"}, text, EditorSelection{0, 3}},
        {"paste goes to the menu action", Qt::Key_Insert, shift, {0, 3}, {}, text, EditorSelection{0, 3}},
        {"cut goes to the menu action", Qt::Key_Delete, shift, {0, 3}, {}, text, EditorSelection{0, 3}},
        {"typed letter", Qt::Key_X, none, {0, 3}, {}, "x two three\nfour five six\nseven", EditorSelection{1, 1}},
        {"alt letter is no text", Qt::Key_X, Qt::AltModifier, {0, 0}, {}, text, EditorSelection{0, 0}},
        {"control letter is the menu's", Qt::Key_B, control, {0, 0}, {}, text, EditorSelection{0, 0}},
        {"meta arrow is unbound", Qt::Key_Left, Qt::MetaModifier, {5, 5}, {}, text, EditorSelection{5, 5}},
    };
    // The case name is attached to each check because the loop continues after a mismatch.
    for (const Case& c : cases) {
        const Keyed keyed = press(view, c.start, c.key, c.modifiers);
        EXPECT_EQ(keyed.selectors, c.selectors) << c.name;
        EXPECT_EQ(keyed.text, c.text) << c.name;
        if (c.selection) {
            EXPECT_EQ(keyed.selection, *c.selection) << c.name;
        }
    }
}

// How far a page reaches depends on the layout, so only the direction is checked, plus an anchor
// that stays at 16 while the paragraph motions extend.
TEST_F(CanvasKeyboardTest, PageAndParagraphKeysMoveTheWayTheirMotionsDo) {
    CanvasServices services;
    CanvasWindow view(services);
    EXPECT_GT(press(view, {0, 0}, Qt::Key_PageDown, Qt::NoModifier).selection.focus, 0u);
    EXPECT_LT(press(view, {30, 30}, Qt::Key_PageUp, Qt::NoModifier).selection.focus, 30u);
    const EditorSelection backward = press(view, {16, 16}, Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier).selection;
    EXPECT_EQ(backward.anchor, 16u);
    EXPECT_LT(backward.focus, 16u);
    const EditorSelection forward = press(view, {16, 16}, Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier).selection;
    EXPECT_EQ(forward.anchor, 16u);
    EXPECT_GT(forward.focus, 16u);
}

TEST_F(CanvasKeyboardTest, LineBreakKeysRecordAnAuthoredBreakAndReturnContinuesALists) {
    CanvasServices services;
    CanvasWindow view(services);
    press(view, {7, 7}, Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier);
    // The break is recorded as the byte range of the inserted line feed, here 7 to 8, so the
    // document can tell it from other line feeds.
    EXPECT_EQ(view.document->editPath().authoredLineBreaks().ranges(), std::vector<ByteRange>{ByteRange(7, 8)});

    // Offset 6 is the end of "- item". Return there starts a new line with its own list marker,
    // and the original line feed follows it.
    EXPECT_EQ(press(view, {6, 6}, Qt::Key_Return, Qt::NoModifier, "- item\n").text, "- item\n- \n");
}

TEST_F(CanvasKeyboardTest, TabIndentsAListItemAndBackTabOutdentsIt) {
    CanvasServices services;
    CanvasWindow view(services);
    // The caret at 8 stands before "two" on the second item. Tab puts four spaces in front of the
    // marker instead of inserting a tab character at the caret.
    EXPECT_EQ(press(view, {8, 8}, Qt::Key_Tab, Qt::NoModifier, "- one\n- two\n").text, "- one\n    - two\n");
    // The same place in the indented text is 12, four bytes further on, and back-tab removes those
    // four spaces again.
    EXPECT_EQ(press(view, {12, 12}, Qt::Key_Backtab, Qt::ShiftModifier, "- one\n    - two\n").text, "- one\n- two\n");
}

// Keeps one window and one recording across several keys, because the beep count and the order of
// selectors are checked over the whole sequence.
TEST_F(CanvasKeyboardTest, ViewModeRefusesTextChangesButMovesAndCopies) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open(prose, Mode::view);
    view.canvas->moveSelection(EditorSelection::caret(5));
    Selectors received;
    view.canvas->onCommandForTesting = [&](std::string_view selector) { received.emplace_back(selector); };

    // The selector is still performed and recorded; the refusal shows as a beep and unchanged
    // text.
    QTest::keyClick(view.canvas, Qt::Key_Backspace);
    EXPECT_EQ(services.beeps, 1);
    EXPECT_EQ(view.document->text(), prose);
    // A typed letter is refused with a beep too, but it has no selector and so is missing from the
    // list at the end.
    QTest::keyClick(view.canvas, Qt::Key_X);
    EXPECT_EQ(services.beeps, 2);
    EXPECT_EQ(view.document->text(), prose);

    // The first line ends at 13, so a larger focus proves that the caret left it.
    QTest::keyClick(view.canvas, Qt::Key_Down);
    EXPECT_GT(view.document->editPath().selection().focus, 13u);
    // Copying is allowed in view mode, so the count stays at 2, even though the selection is a
    // bare caret.
    QTest::keyClick(view.canvas, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(services.beeps, 2);
    EXPECT_EQ(received, (Selectors{"deleteBackward:", "moveDown:", "copy:"}));
}

// Checks the canvas against the application's and the editor's whole command lists. A chord
// claimed by the canvas would be kept from its shortcut while the canvas has the focus, so a new
// binding on either side that collides fails here.
TEST_F(CanvasKeyboardTest, NoApplicationShortcutIsAnEditingKey) {
    std::vector<QKeySequence> sequences;
    for (const VeltoAppCommand command : allVeltoAppCommands)
        sequences.push_back(keySequence(VeltoKeyBindings::binding(command)));
    for (const EditorCommand command : allEditorCommands)
        sequences.push_back(keySequence(VeltoKeyBindings::binding(command)));
    int chords = 0;
    for (const QKeySequence& sequence : sequences) {
        // Commands without a key binding give an empty sequence, which has no first chord to test.
        if (sequence.isEmpty()) continue;
        ++chords;
        // Only the first chord matters, since that is the key press on which the canvas would have
        // to decide.
        const QKeyCombination combination = sequence[0];
        // One check is for bound editing keys, the one below for the wider question of whether the
        // canvas takes the event, which also depends on its text.
        EXPECT_TRUE(VeltoMacCanvasView::keyBindingSelectors(combination.key(), combination.keyboardModifiers()).empty())
            << sequence.toString().toStdString();
        // A function key types no text.
        const QString text = combination.key() >= Qt::Key_Escape ? QString()
                                                                  : QKeySequence(combination.key()).toString().toLower();
        // The event carries the plain letter as text, such as "b" for a chord on B, so the canvas
        // has to judge by the modifiers and not by the text alone.
        const QKeyEvent event(QEvent::ShortcutOverride, combination.key(), combination.keyboardModifiers(), text);
        EXPECT_FALSE(VeltoMacCanvasView::takesKey(event)) << sequence.toString().toStdString();
    }
    // Guards against passing with nothing tested if the bindings came back empty.
    EXPECT_GT(chords, 20);
}

// Qt offers a key to the focused widget as a ShortcutOverride event before it triggers a shortcut.
// Accepting it means the widget wants the key as an ordinary key press.
TEST_F(CanvasKeyboardTest, BoundKeysAndTypedTextOverrideShortcuts) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open(prose);
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool taken;
    };
    // The letter é counts as typed text like any other. Control+B carries a control character,
    // which is not typed text, and F5 has neither a binding nor text, so both stay available as
    // shortcuts.
    const Case cases[] = {
        {Qt::Key_Left, Qt::ControlModifier, {}, true},
        {Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"), true},
        {Qt::Key_X, Qt::NoModifier, QStringLiteral("x"), true},
        {Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("é"), true},
        {Qt::Key_B, Qt::ControlModifier, QStringLiteral("\x02"), false},
        {Qt::Key_F5, Qt::NoModifier, {}, false},
    };
    for (const Case& c : cases) {
        QKeyEvent event(QEvent::ShortcutOverride, c.key, c.modifiers, c.text);
        // Events start out accepted, so the flag is cleared first; otherwise a canvas that did
        // nothing would look as if it had taken the key.
        event.ignore();
        QApplication::sendEvent(view.canvas, &event);
        EXPECT_EQ(event.isAccepted(), c.taken) << c.key;
    }
}

// The command has no row in the key table above, so it is run by its selector.
TEST_F(CanvasKeyboardTest, TransposeSwapsTheCharactersAroundTheCaret) {
    CanvasServices services;
    CanvasWindow view(services);
    struct Case {
        const char* document;
        uint64_t caret;
        const char* text;
        uint64_t after;
    };
    // In "é€z" the first character takes two bytes and the second three. The caret at 2 is between
    // them, and after the swap it stands behind both, at 5. Swapping single bytes would break the
    // encoding.
    const Case cases[] = {
        {"axy\nb", 3, "ayx\nb", 3}, // at a line's end: the two before it
        {"xyz", 1, "yxz", 2},       // inside: the two around it
        {"xy", 2, "yx", 2},         // at the document's end
        {"x", 1, "x", 1},           // one character: nothing
        {"xy", 0, "xy", 0},         // at the start: nothing
        {"é€z", 2, "€éz", 5},       // whole characters
    };
    for (const Case& c : cases) {
        view.open(c.document);
        view.canvas->moveSelection(EditorSelection::caret(c.caret));
        view.canvas->doCommand("transpose:");
        EXPECT_EQ(view.document->text(), c.text) << c.document;
        EXPECT_EQ(view.document->editPath().selection(), EditorSelection::caret(c.after)) << c.document;
    }
}

TEST_F(CanvasKeyboardTest, CaseChangesSelectTheWordsUpToSixtyFourKiB) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("say hello there");
    // Offset 6 is inside "hello", which spans 4 to 9. A bare caret acts on the word around it and
    // leaves that word selected.
    view.canvas->moveSelection(EditorSelection::caret(6));
    view.canvas->doCommand("uppercaseWord:");
    EXPECT_EQ(view.document->text(), "say HELLO there");
    EXPECT_EQ(view.document->editPath().selection(), (EditorSelection{4, 9}));
    view.canvas->moveSelection(EditorSelection{0, 15});
    view.canvas->doCommand("capitalizeWord:");
    EXPECT_EQ(view.document->text(), "Say Hello There");
    // No selection is set again: it still covers the three words after the previous change.
    view.canvas->doCommand("lowercaseWord:");
    EXPECT_EQ(view.document->text(), "say hello there");

    // A word range of exactly 64 KiB changes; one byte more is refused.
    for (const uint64_t size : {uint64_t{65536}, uint64_t{65537}}) {
        const std::string word(size, 'a');
        view.open(word);
        view.canvas->moveSelection(EditorSelection{0, size});
        // The first size must not beep and the second must beep once, so the count is taken
        // relative to the value before the command.
        const int beeps = services.beeps;
        view.canvas->doCommand("uppercaseWord:");
        // Compared as a boolean, so a failure does not print 64 KiB of text.
        const bool changed = view.document->text() == std::string(size, 'A');
        EXPECT_EQ(changed, size == 65536) << size;
        EXPECT_EQ(services.beeps, beeps + (size == 65536 ? 0 : 1)) << size;
    }
    EXPECT_EQ(services.announcements.back(), "Select less than 64 KiB to change its case.");
}

// These expectations use the offsets given beside the sample text.
TEST_F(CanvasKeyboardTest, SelectionCommandsWithoutKeys) {
    CanvasServices services;
    CanvasWindow view(services);
    struct Case {
        const char* selector;
        EditorSelection start;
        EditorSelection selection;
    };
    // A paragraph or line selection takes its line feed along: from 16 it runs from 14 to 28, one
    // past the line feed at 27. A word selection leaves the spaces around it out.
    const Case cases[] = {
        {"selectWord:", {5, 5}, {4, 7}},
        {"selectParagraph:", {16, 16}, {14, 28}},
        {"selectParagraph:", {30, 30}, {28, 33}}, // the last line has no line feed
        {"selectLine:", {16, 16}, {14, 28}},
        {"selectAll:", {16, 16}, {0, 33}},
    };
    for (const Case& c : cases) {
        view.open(prose, Mode::sourceCode);
        view.canvas->moveSelection(c.start);
        view.canvas->doCommand(c.selector);
        EXPECT_EQ(view.document->editPath().selection(), c.selection) << c.selector;
    }
}

TEST_F(CanvasKeyboardTest, DeletionCommandsWithoutKeys) {
    CanvasServices services;
    CanvasWindow view(services);
    struct Case {
        const char* selector;
        uint64_t caret;
        const char* text;
    };
    // Offset 18 is just behind "four" on the second line. Deleting to the paragraph start removes
    // 14 to 18, and deleting to its end removes 18 to 27 but keeps the line feed. Only when the
    // caret is already at the end does the line feed go, which joins the two lines.
    const Case cases[] = {
        {"deleteToBeginningOfParagraph:", 18, "one two three\n five six\nseven"},
        {"deleteToEndOfParagraph:", 18, "one two three\nfour\nseven"},
        {"deleteToEndOfParagraph:", 27, "one two three\nfour five sixseven"}, // at the end: the line feed
        {"deleteBackwardByDecomposingPreviousCharacter:", 1, "ne two three\nfour five six\nseven"},
        {"unknownSelector:", 1, "one two three\nfour five six\nseven"},
    };
    for (const Case& c : cases) {
        view.open(prose);
        view.canvas->moveSelection(EditorSelection::caret(c.caret));
        view.canvas->doCommand(c.selector);
        EXPECT_EQ(view.document->text(), c.text) << c.selector;
    }
    // Checked once for all cases: even the unknown selector is ignored silently instead of being
    // reported as a refusal.
    EXPECT_EQ(services.beeps, 0);
}

TEST_F(CanvasKeyboardTest, DeleteAfterACodeSpanRemovesItsLastVisibleCharacter) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("a `code` b\n");
    // Offset 8 is right behind the closing backtick at 7. Backspace skips that marker and removes
    // the "e" at 6, so the code span stays intact.
    view.canvas->moveSelection(EditorSelection::caret(8));
    view.canvas->doCommand("deleteBackward:");
    EXPECT_EQ(view.document->text(), "a `cod` b\n");
}

// Outside the laid-out part of a long document there are no display lines to consult, so line
// deletions have to find their limits from the line feeds in the text.
TEST_F(CanvasKeyboardTest, LineDeletionsOutsideTheLaidOutBandStopAtThePhysicalLine) {
    CanvasServices services;
    CanvasWindow view(services);
    const std::string text = testing::mixedDocument(300000);
    view.open(text, Mode::sourceCode);
    // The last paragraph is the one furthest from the start of the document, where the view opens.
    const uint64_t lineStart = text.rfind("Paragraph");
    const uint64_t lineEnd = text.find('\n', lineStart);
    const uint64_t caret = lineStart + 10;
    // Without this the test could pass by way of the normal layout and prove nothing about the
    // fallback.
    ASSERT_FALSE(view.canvas->layoutResultForTesting()->coveredRange.contains(caret));
    // The selection is set on the edit path directly and not through the canvas's own
    // moveSelection.
    view.document->editPath().moveSelection(EditorSelection::caret(caret));
    view.canvas->doCommand("deleteToEndOfLine:");
    // The rest of the line goes, but the line feed at lineEnd stays as the first byte of the kept
    // tail.
    EXPECT_EQ(view.document->text(), text.substr(0, caret) + text.substr(lineEnd));
    // The caret did not move, so this removes the ten bytes left before it and leaves an empty
    // line.
    view.canvas->doCommand("deleteToBeginningOfLine:");
    EXPECT_EQ(view.document->text(), text.substr(0, lineStart) + text.substr(lineEnd));
}

TEST_F(CanvasKeyboardTest, ScrollCommandsLeaveTheCaret) {
    CanvasServices services;
    CanvasWindow view(services, {600, 300});
    std::string text;
    // Sixty lines with blank lines between them are far taller than the 300-high window, so there
    // is room to scroll both ways.
    for (int line = 0; line < 60; ++line) text += "line " + std::to_string(line) + "\n\n";
    view.open(text, Mode::sourceCode);
    // A line from the middle can be centred without running into either end of the scroll range.
    const uint64_t caret = text.find("line 30");
    view.canvas->moveSelection(EditorSelection::caret(caret));
    view.canvas->doCommand("scrollToEndOfDocument:");
    // The last line comes to rest above the format bar's inset: the end of the range.
    EXPECT_GT(view.scrollView->contentInsets().bottom(), 0);
    EXPECT_NEAR(view.scrollView->documentVisibleRect().bottom(), view.canvas->frameHeight(), 1); // whole pixels
    // The bottom position must be the very end of the scroll range, not just close to it.
    EXPECT_EQ(view.scrollView->clipOriginY(), static_cast<double>(view.scrollView->maximumOriginY()));
    view.canvas->doCommand("scrollToBeginningOfDocument:");
    EXPECT_EQ(view.scrollView->clipOriginY(), 0);
    view.canvas->doCommand("centerSelectionInVisibleArea:");
    const QRectF rect = *view.canvas->caretRect(caret);
    // Centring may be off by up to one caret height.
    EXPECT_NEAR(rect.center().y(), view.canvas->visibleRect().center().y(), rect.height());
    // Checked after all the scrolling commands, so none of them may have moved the caret.
    EXPECT_EQ(view.document->editPath().selection(), EditorSelection::caret(caret));
}

} // namespace
} // namespace velto
