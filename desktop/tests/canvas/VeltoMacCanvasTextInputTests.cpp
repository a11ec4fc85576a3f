/*
 * Checks how the canvas works with an input method: composing text that is not yet in the
 * document, committing or cancelling it, and answering queries about ranges and the caret's
 * rectangle. Preedit text lives in the canvas as marked text, while the document, its selection
 * and its undo history stay unchanged until a commit. The tests send Qt input method events, or
 * call the canvas directly, and then compare both sides. Ranges are a start and a length in source
 * bytes, not characters. Where the caret's place on screen matters, seeking has to finish first.
 */
#include "desktop/tests/canvas/CanvasTestSupport.hpp"

#include <QInputMethodEvent>
#include <QLineEdit>

namespace velto {
namespace {

using testing::CanvasServices;
using testing::CanvasWindow;
using Mode = VeltoMacCanvasView::Mode;
using Range = VeltoMacCanvasView::TextInputRange;

class CanvasTextInputTest : public testing::CanvasTest {};

// Delivers one event with no formatting attributes and returns after the canvas has handled it, so
// expectations can follow at once. With both strings empty it is the event that cancels a
// composition.
void send(VeltoMacCanvasView& canvas, const QString& preedit, const QString& commit = {}) {
    QInputMethodEvent event(preedit, {});
    event.setCommitString(commit);
    QApplication::sendEvent(&canvas, &event);
}

TEST_F(CanvasTextInputTest, PreeditsThenACommitMakeOneCompositionEdit) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("hello world");
    view.canvas->moveSelection(EditorSelection{6, 11});
    for (const char* preedit : {"s", "se", "sek"}) {
        send(*view.canvas, QString::fromUtf8(preedit));
        EXPECT_EQ(view.document->text(), "hello world");
        EXPECT_EQ(view.document->editPath().selection(), (EditorSelection{6, 11}));
    }
    // The marked range starts at the selection's lower end, 6, and has the three bytes of "sek",
    // although the document still reads "world" there.
    EXPECT_EQ(view.canvas->markedRange(), (Range{6, 3}));
    send(*view.canvas, {}, QStringLiteral("世界"));
    EXPECT_EQ(view.document->text(), "hello 世界");
    // The commit replaces the selected "world". Each of the two characters takes three bytes in
    // UTF-8, so the caret ends at 6 + 6 = 12.
    EXPECT_EQ(view.document->editPath().selection(), EditorSelection::caret(12));
    EXPECT_FALSE(view.canvas->hasMarkedText());
    const UndoHistory& history = view.document->editPath().history();
    // The three preedits left nothing in the history, so a single undo takes back the whole
    // composition.
    ASSERT_EQ(history.recordCount(), 1);
    EXPECT_EQ(history.peekUndo()->coalescingClass, UndoCoalescingClass::composition);
}

TEST_F(CanvasTextInputTest, ACommitAndAPreeditInOneEventStartANewComposition) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("abc");
    view.canvas->moveSelection(EditorSelection::caret(1));
    send(*view.canvas, QStringLiteral("ka"));
    send(*view.canvas, QStringLiteral("k"), QStringLiteral("か"));
    EXPECT_EQ(view.document->text(), "aかbc");
    EXPECT_TRUE(view.canvas->hasMarkedText());
    // The commit is applied before the new preedit. Its one character takes three bytes from
    // offset 1, so the new composition starts at 4 and is one byte long.
    EXPECT_EQ(view.canvas->markedRange(), (Range{4, 1}));
}

TEST_F(CanvasTextInputTest, OversizedMarkedTextKeepsThePreviousOne) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("abc");
    view.canvas->moveSelection(EditorSelection::caret(3));
    send(*view.canvas, QStringLiteral("ab"));
    // One more than the limit of 16384. The whole update is refused, not cut short, so the two
    // bytes of "ab" stay marked; exactly 16384 is accepted below.
    send(*view.canvas, QString(16385, QLatin1Char('x')));
    EXPECT_EQ(view.canvas->markedRange(), (Range{3, 2}));
    EXPECT_EQ(view.canvas->toolTip().toStdString(),
              "KX-LIM-026: Marked text was refused and the last accepted composition was preserved (observed 16385, "
              "allowed 16384).");
    send(*view.canvas, QString(16384, QLatin1Char('x')));
    EXPECT_EQ(view.canvas->markedRange(), (Range{3, 16384}));
    EXPECT_EQ(view.document->text(), "abc");
}

TEST_F(CanvasTextInputTest, EmptyEventCancelsAndEmptyInsertionKeepsTheComposition) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("abc");
    view.canvas->moveSelection(EditorSelection::caret(1));
    send(*view.canvas, QStringLiteral("zz"));
    // An empty insertion is not a commit: it neither ends the composition nor adds "zz" to the
    // text. The empty event below is what drops it, and without an undo record.
    view.canvas->insertText("");
    EXPECT_EQ(view.canvas->markedRange(), (Range{1, 2}));

    send(*view.canvas, {});
    EXPECT_FALSE(view.canvas->hasMarkedText());
    EXPECT_EQ(view.canvas->markedRange(), (Range{Range::notFound, 0}));
    EXPECT_EQ(view.document->text(), "abc");
    EXPECT_EQ(view.document->editPath().history().recordCount(), 0);
}

TEST_F(CanvasTextInputTest, RangesCountSourceBytes) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("0123456789abc");
    view.canvas->moveSelection(EditorSelection::caret(10));
    view.canvas->setMarkedText("漢字");
    // Two characters of three bytes each give a length of 6. The selected range still answers for
    // the document's caret, so it stays at 10 with length 0.
    EXPECT_EQ(view.canvas->markedRange(), (Range{10, 6}));
    EXPECT_EQ(view.canvas->selectedRange(), (Range{10, 0}));

    view.open("ééabcdefg");
    // The two accented letters take bytes 0 to 4. The selection runs backwards from 9 to 4, and
    // the range still gives the lower end first: start 4, length 5.
    view.canvas->moveSelection(EditorSelection{9, 4});
    EXPECT_EQ(view.canvas->selectedRange(), (Range{4, 5}));
    EXPECT_FALSE(view.canvas->hasMarkedText());
}

TEST_F(CanvasTextInputTest, TypedTextIsOneStepAndALineFeedIsStructural) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("abcdef");
    view.canvas->moveSelection(EditorSelection{1, 4});
    view.canvas->insertText("x");
    // The insertion replaces bytes 1 to 4, "bcd". The replacement counts as typing, whereas the
    // line feed after it gets a class of its own.
    EXPECT_EQ(view.document->text(), "axef");
    EXPECT_EQ(view.document->editPath().history().peekUndo()->coalescingClass, UndoCoalescingClass::typing);
    view.canvas->insertText("\n");
    EXPECT_EQ(view.document->text(), "ax\nef");
    EXPECT_EQ(view.document->editPath().history().peekUndo()->coalescingClass, UndoCoalescingClass::structural);
}

TEST_F(CanvasTextInputTest, ViewModeRefusesInputAndTellsTheInputMethod) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("abc", Mode::view);
    EXPECT_FALSE(view.canvas->inputMethodQuery(Qt::ImEnabled).toBool());
    send(*view.canvas, QStringLiteral("k"));
    send(*view.canvas, {}, QStringLiteral("x"));
    // The refused preedit and the refused commit beep once each.
    EXPECT_EQ(services.beeps, 2);
    EXPECT_FALSE(view.canvas->hasMarkedText());
    EXPECT_EQ(view.document->text(), "abc");
    // Leaving view mode is enough for the query to answer true; the document is not opened again.
    view.canvas->setMode(Mode::rendered);
    EXPECT_TRUE(view.canvas->inputMethodQuery(Qt::ImEnabled).toBool());
    // The input method never sees document text.
    EXPECT_EQ(view.canvas->inputMethodQuery(Qt::ImSurroundingText).toString(), QString());
    EXPECT_EQ(view.canvas->inputMethodQuery(Qt::ImCursorPosition).toInt(), 0);
}

TEST_F(CanvasTextInputTest, CursorRectangleFollowsTheCaretIntoAScrolledView) {
    CanvasServices services;
    CanvasWindow view(services);
    const std::string text = testing::mixedDocument(60000);
    view.open(text);
    const uint64_t caret = text.size() - 10;
    view.canvas->setFocus();
    view.canvas->navigate(caret);
    for (int pass = 0; pass < 100000 && view.canvas->isSeeking(); ++pass) services.scheduler().runDue();
    // Makes sure the view really is scrolled. Near the top, document and widget coordinates would
    // almost agree, and a missing subtraction of the clip origin could go unnoticed.
    ASSERT_GT(view.scrollView->clipOriginY(), 1000);
    // The caret is read back from the selection, because navigating may settle on a slightly
    // different offset from the one asked for.
    const auto caretRect = view.canvas->caretRect(view.document->editPath().selection().focus);
    ASSERT_TRUE(caretRect);
    const QRectF rect = view.canvas->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    EXPECT_TRUE(QRectF(view.canvas->rect()).contains(rect)) << rect.y();
    EXPECT_DOUBLE_EQ(rect.x(), caretRect->x());
    EXPECT_DOUBLE_EQ(rect.y(), caretRect->y() - view.scrollView->clipOriginY());
    EXPECT_EQ(rect.width(), 1);
    EXPECT_EQ(view.canvas->inputMethodQuery(Qt::ImInputItemClipRectangle).toRectF(), QRectF(view.canvas->rect()));

    // While composing it stays at the composition's start.
    view.canvas->setMarkedText("abc");
    EXPECT_EQ(view.canvas->inputMethodQuery(Qt::ImCursorRectangle).toRectF(), rect);
}

TEST_F(CanvasTextInputTest, LosingFocusCommitsTheComposition) {
    CanvasServices services;
    CanvasWindow view(services);
    // The window is the parent and so owns the line edit; nothing here has to delete it.
    auto* other = new QLineEdit(&view.window);
    other->show();
    view.window.activateWindow();
    // Focus changes reach widgets through the active window, so it is set, and pending events are
    // processed, before the canvas starts composing.
    QApplication::setActiveWindow(&view.window);
    view.open("abc");
    view.canvas->setFocus();
    QApplication::processEvents();
    view.canvas->moveSelection(EditorSelection::caret(3));
    send(*view.canvas, QStringLiteral("de"));
    other->setFocus();
    // Moving the focus commits the preedit as it stands: "de" goes in at 3 and gives "abcde",
    // where a cancel would have left "abc".
    EXPECT_FALSE(view.canvas->hasMarkedText());
    EXPECT_EQ(view.document->text(), "abcde");
    // The active window is state of the whole application, so it is cleared before this window is
    // destroyed.
    QApplication::setActiveWindow(nullptr);
}

} // namespace
} // namespace velto
