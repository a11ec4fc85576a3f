/*
 * Drives the canvas with synthetic mouse events and checks what each gesture does to the
 * selection, the text, the focus, the scroll position and the links opened. A typical test opens a
 * document, turns text offsets into points with CanvasMouse::at, sends presses, drags and
 * releases, then reads the stored selection back. Offsets count from zero in the source text,
 * markers and newlines included, so expected values can be counted off the literals. Gestures that
 * must not join into one multiple click are separated by a pause.
 */
#include "desktop/tests/canvas/CanvasTestSupport.hpp"
#include "desktop/tests/canvas/MouseTestSupport.hpp"

namespace velto {
namespace {

using testing::CanvasMouse;
using testing::CanvasServices;
using testing::CanvasWindow;
using Mode = VeltoMacCanvasView::Mode;

class CanvasMouseTest : public testing::CanvasTest {};

// The window active and focus in another widget, so a press shows whether it takes focus.
QWidget* activate(CanvasWindow& view) {
    // The window owns this widget as its parent and deletes it. A child added to a window that is
    // already visible stays hidden until it is shown, and a hidden widget can't take the focus.
    auto* other = new QWidget(&view.window);
    other->setFocusPolicy(Qt::StrongFocus);
    other->show();
    view.window.activateWindow();
    QApplication::setActiveWindow(&view.window);
    other->setFocus();
    // Runs pending activation and focus events now, so they don't arrive in the middle of the
    // caller's gesture.
    QApplication::processEvents();
    return other;
}

// The first paragraph covers 0 to 18 and the second 20 to 34. The words of the first start at 0,
// 4, 8 and 14.
constexpr std::string_view prose = "one two three four\n\nfive six seven\n";

// Reads the selection from the document's edit path, not from the canvas, so a check sees what the
// gesture stored.
EditorSelection selectionOf(CanvasWindow& view) { return view.document->editPath().selection(); }

TEST_F(CanvasMouseTest, ClicksPlaceTheCaretAndShiftClicksExtendBothWays) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open(prose);
    activate(view);
    CanvasMouse mouse{*view.canvas};
    mouse.click(mouse.at(5));
    EXPECT_EQ(selectionOf(view), EditorSelection::caret(5));
    EXPECT_TRUE(view.canvas->hasFocus());
    mouse.pause();
    mouse.click(mouse.at(10), Qt::ShiftModifier); // from a caret: caret to click
    EXPECT_EQ(selectionOf(view), (EditorSelection{5, 10}));
    mouse.pause();
    mouse.click(mouse.at(12), Qt::ShiftModifier); // after the start: the start stays
    EXPECT_EQ(selectionOf(view), (EditorSelection{5, 12}));
    mouse.pause();
    mouse.click(mouse.at(2), Qt::ShiftModifier); // before the start: the end stays
    // The range was 5 to 12 and the click falls before 5, so 12 becomes the anchor and 2 the
    // focus. A selection may therefore run backwards, with its focus below its anchor.
    EXPECT_EQ(selectionOf(view), (EditorSelection{12, 2}));
    QApplication::setActiveWindow(nullptr);
}

TEST_F(CanvasMouseTest, DoubleClickSelectsAWordAndAFollowingDragChangesNothing) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open(prose);
    CanvasMouse mouse{*view.canvas};
    mouse.press(mouse.at(5));
    mouse.release(mouse.at(5));
    // The double click is sent by hand, without its release, so the button is still down for the
    // drag that follows. Offset 5 lies in "two", which spans 4 to 7.
    mouse.send(QEvent::MouseButtonDblClick, mouse.at(5), Qt::LeftButton, Qt::LeftButton, {});
    EXPECT_EQ(selectionOf(view), (EditorSelection{4, 7}));
    mouse.drag(mouse.at(15));
    mouse.release(mouse.at(15));
    EXPECT_EQ(selectionOf(view), (EditorSelection{4, 7}));

    // A plain press drags by characters from where it landed.
    mouse.pause();
    mouse.press(mouse.at(2));
    mouse.drag(mouse.at(15));
    mouse.release(mouse.at(15));
    EXPECT_EQ(selectionOf(view), (EditorSelection{2, 15}));
}

TEST_F(CanvasMouseTest, TripleClickSelectsATaskItemsSourceLine) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("- [ ] first task\n- [ ] second\n");
    CanvasMouse mouse{*view.canvas};
    mouse.tripleClick(mouse.at(9));
    // The range starts at 0, not at the visible text at 6, so it takes in the list marker and
    // checkbox. It ends at 16, before the newline.
    EXPECT_EQ(selectionOf(view), (EditorSelection{0, 16}));

    view.open(prose);
    mouse.pause();
    mouse.tripleClick(mouse.at(25));
    EXPECT_EQ(selectionOf(view), (EditorSelection{20, 34}));
}

TEST_F(CanvasMouseTest, TaskCheckboxTogglesOnReleaseOverTheSameBox) {
    CanvasServices services;
    CanvasWindow view(services);
    const std::string tasks = "- [ ] one\n- [ ] two\n";
    // Each case gets both box rectangles and names the whole text expected afterwards, so a toggle
    // of the wrong box fails too.
    struct Case {
        const char* name;
        std::function<void(CanvasMouse&, QRectF first, QRectF second)> act;
        const char* text;
    };
    // The slop case clicks 3 units left of the box's edge: with a box 14 wide, that is 10 left of
    // its centre. The release cases show that a press alone changes nothing.
    const Case cases[] = {
        {"click", [](CanvasMouse& m, QRectF a, QRectF) { m.click(a.center()); }, "- [x] one\n- [ ] two\n"},
        {"click in the slop beside the box",
         [](CanvasMouse& m, QRectF a, QRectF) { m.click(a.center() - QPointF(a.width() / 2 + 3, 0)); },
         "- [x] one\n- [ ] two\n"},
        {"released off the box",
         [&](CanvasMouse& m, QRectF a, QRectF) {
             m.press(a.center());
             m.release(m.at(8));
         },
         tasks.c_str()},
        {"released over another box",
         [](CanvasMouse& m, QRectF a, QRectF b) {
             m.press(a.center());
             m.release(b.center());
         },
         tasks.c_str()},
        {"double click toggles only on its first release",
         [](CanvasMouse& m, QRectF a, QRectF) { m.doubleClick(a.center()); }, "- [x] one\n- [ ] two\n"},
    };
    CanvasMouse mouse{*view.canvas};
    for (const Case& c : cases) {
        // Reopening the text undoes the toggle of the case before.
        view.open(tasks);
        view.canvas->moveSelection(EditorSelection::caret(8));
        const std::vector<QRectF> boxes = view.canvas->taskCheckboxRectsForTesting();
        // Stops the test before the indexing below could run past the end of the vector.
        ASSERT_EQ(boxes.size(), 2u) << c.name;
        mouse.pause();
        c.act(mouse, boxes[0], boxes[1]);
        EXPECT_EQ(view.document->text(), c.text) << c.name;
        EXPECT_EQ(selectionOf(view), EditorSelection::caret(8)) << c.name;
    }

    // While the box is held, the caret stays and drags do nothing.
    view.open(tasks);
    activate(view);
    view.canvas->moveSelection(EditorSelection::caret(8));
    mouse.pause();
    const QRectF box = view.canvas->taskCheckboxRectsForTesting()[0];
    mouse.press(box.center());
    mouse.drag(mouse.at(18));
    EXPECT_EQ(selectionOf(view), EditorSelection::caret(8));
    // Unlike a press on text, a press on a box leaves the focus in the other widget.
    EXPECT_FALSE(view.canvas->hasFocus());
    // The drag left the box, but only the place of the release counts, so coming back still
    // toggles.
    mouse.release(box.center());
    EXPECT_EQ(view.document->text(), "- [x] one\n- [ ] two\n");
    QApplication::setActiveWindow(nullptr);
}

TEST_F(CanvasMouseTest, OutsideTheRenderedModeABoxPressIsAnOrdinaryPress) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("- [ ] one\n- [ ] two\n", Mode::sourceCode);
    CanvasMouse mouse{*view.canvas};
    // Offset 3 is the space between the brackets, which is plain text in this mode.
    mouse.click(mouse.at(3));
    EXPECT_EQ(selectionOf(view), EditorSelection::caret(3));
    EXPECT_EQ(view.document->text(), "- [ ] one\n- [ ] two\n");
}

TEST_F(CanvasMouseTest, ControlClickActivatesALinkAndLeavesTheCaret) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open("see [site](https://example.com) and more text\n");
    std::vector<std::string> opened;
    view.canvas->onLinkActivationForTesting = [&](const std::string& url) { opened.push_back(url); };
    view.canvas->moveSelection(EditorSelection::caret(1));
    CanvasMouse mouse{*view.canvas};

    mouse.click(mouse.at(6), Qt::ControlModifier);
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com"});
    EXPECT_EQ(selectionOf(view), EditorSelection::caret(1));

    mouse.pause();
    mouse.click(mouse.at(38), Qt::ControlModifier); // plain text
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(selectionOf(view), EditorSelection::caret(1));

    mouse.pause();
    mouse.click(mouse.at(38), Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(opened.size(), 1u);
    // With shift added, the click on plain text extends from the caret at 1 instead of being
    // ignored.
    EXPECT_EQ(selectionOf(view), (EditorSelection{1, 38}));
}

TEST_F(CanvasMouseTest, LinkDestinationsOfEveryLinkForm) {
    CanvasServices services;
    struct Case {
        const char* document;
        uint64_t offset;
        std::optional<std::string> destination;
    };
    const Case cases[] = {
        {"a [b](dest.md) c\n", 3, "dest.md"},
        {"a ![pic](image.png) c\n", 4, "image.png"},
        {"a <me@example.com> c\n", 5, "mailto:me@example.com"},
        {"a me@example.com c\n", 5, "mailto:me@example.com"},
        {"a www.example.com c\n", 5, "http://www.example.com"},
        {"a <https://example.org/x> c\n", 5, "https://example.org/x"},
        {"a https://example.org c\n", 5, "https://example.org"},
        {"a [b][r] c\n\n[r]: /ref/dest\n", 3, "/ref/dest"},
        {"a [b][unknown] c\n", 3, std::nullopt},
        // A label over quoted lines is matched without the quote's markers.
        {"> a [b\n> c][] d\n\n[b c]: /quoted\n", 5, "/quoted"},
        {"plain text only\n", 3, std::nullopt},
    };
    for (const Case& c : cases) {
        CanvasWindow view(services);
        view.open(c.document);
        // The definitions stand below the links that use them, so discovery is completed before
        // the lookup.
        view.canvas->finishReferenceDiscoveryForTesting();
        EXPECT_EQ(view.canvas->linkDestination(c.offset), c.destination) << c.document;
    }
}

TEST_F(CanvasMouseTest, DragBelowTheVisibleAreaScrollsAndKeepsExtending) {
    CanvasServices services;
    CanvasWindow view(services, {600, 300});
    std::string text;
    for (int line = 0; line < 80; ++line) text += "line number " + std::to_string(line) + "\n\n";
    view.open(text);
    CanvasMouse mouse{*view.canvas};
    mouse.press(mouse.at(2));
    const double before = view.scrollView->clipOriginY();
    QPointF below(mouse.at(2).x(), view.canvas->visibleRect().bottom() + 40);
    mouse.drag(below);
    const double first = view.scrollView->clipOriginY();
    const uint64_t firstFocus = selectionOf(view).focus;
    EXPECT_GT(first, before);
    EXPECT_GT(firstFocus, 2u);
    // The first drag scrolled the view, so the point is worked out again from the new bottom edge
    // to lie below it once more.
    below = QPointF(below.x(), view.canvas->visibleRect().bottom() + 40);
    mouse.drag(below);
    EXPECT_GT(view.scrollView->clipOriginY(), first);
    EXPECT_GT(selectionOf(view).focus, firstFocus);
    EXPECT_EQ(selectionOf(view).anchor, 2u);
    mouse.release(below);
}

TEST_F(CanvasMouseTest, AClickOnAFootnoteJumpsAndLeavesNothingToDrag) {
    CanvasServices services;
    CanvasWindow view(services);
    const std::string text = "Text with a note[^n] here.\n\n[^n]: The note.\n";
    view.open(text);
    view.canvas->finishFootnoteDiscoveryForTesting();
    CanvasMouse mouse{*view.canvas};
    // Two past the opening bracket is the "n" of the reference, at offset 18. The jump is checked
    // before any release, so the press alone causes it.
    mouse.press(mouse.at(text.find("[^n]") + 2));
    const EditorSelection jumped = selectionOf(view);
    EXPECT_EQ(jumped, EditorSelection::caret(text.find("The note")));
    mouse.drag(mouse.at(3));
    mouse.release(mouse.at(3));
    EXPECT_EQ(selectionOf(view), jumped);

    // With shift the same click extends instead.
    view.canvas->moveSelection(EditorSelection::caret(0));
    mouse.pause();
    mouse.click(mouse.at(text.find("[^n]") + 2), Qt::ShiftModifier);
    // A jump would have put the anchor at 34, the start of the note's text; an extension keeps it
    // at 0.
    EXPECT_EQ(selectionOf(view).anchor, 0u);
}

TEST_F(CanvasMouseTest, RightButtonLeavesTheSelection) {
    CanvasServices services;
    CanvasWindow view(services);
    view.open(prose);
    // The range is not empty and offset 10 lies outside it, so a press that moved or collapsed the
    // selection would show.
    view.canvas->moveSelection(EditorSelection{1, 3});
    CanvasMouse mouse{*view.canvas};
    mouse.send(QEvent::MouseButtonPress, mouse.at(10), Qt::RightButton, Qt::RightButton, {});
    mouse.send(QEvent::MouseButtonRelease, mouse.at(10), Qt::RightButton, Qt::NoButton, {});
    mouse.send(QEvent::MouseButtonPress, mouse.at(10), Qt::MiddleButton, Qt::MiddleButton, {});
    EXPECT_EQ(selectionOf(view), (EditorSelection{1, 3}));
}

} // namespace
} // namespace velto
