/*
 * Checks the canvas as a Qt accessibility client meets it: the factory is installed, a document is
 * opened in a test window, and the interface Qt returns for the canvas is asked for its role,
 * text, selection, attributes and lines. Two ways of counting meet here. The interface counts
 * UTF-16 units of the displayed text, while the edit path counts bytes of the Markdown source, so
 * the expected values are worked out on both sides. The last test turns round and watches the
 * events recorded by the services object.
 */
#include "desktop/tests/canvas/CanvasTestSupport.hpp"

#include <QAccessible>

#include <cstring>

#include "desktop/canvas/accessibility/VeltoMacCanvasAccessible.hpp"

namespace velto {
namespace {

using testing::CanvasServices;
using testing::CanvasWindow;
using Mode = VeltoMacCanvasView::Mode;

class CanvasAccessibleTest : public testing::CanvasTest {};

TEST_F(CanvasAccessibleTest, CanvasAnswersAsATextAreaInEveryMode) {
    VeltoMacCanvasAccessible::installFactory();
    // The repeated call checks that installing the factory again does not disturb the queries
    // below.
    VeltoMacCanvasAccessible::installFactory();
    CanvasServices services;
    CanvasWindow view(services);
    view.window.setWindowTitle("Notes.md");
    struct Case {
        Mode mode;
        bool readOnly;
    };
    // Of the three modes, view alone is expected to be read-only. The role stays EditableText
    // there too, so a client has to look at the readOnly state to tell the difference.
    const Case cases[] = {{Mode::view, true}, {Mode::rendered, false}, {Mode::sourceCode, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(VeltoMacCanvasView::rawValue(c.mode)));
        view.open("Hello **there**.\n", c.mode);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view.canvas);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::EditableText);
        // The name follows the window title set above, not the text of the document.
        EXPECT_EQ(accessible->text(QAccessible::Name), "Notes.md");
        EXPECT_EQ(accessible->text(QAccessible::Description), "Markdown document");
        EXPECT_EQ(accessible->text(QAccessible::Value), QString::fromStdString(view.canvas->accessibilityValue()));
        EXPECT_TRUE(accessible->state().multiLine);
        EXPECT_EQ(accessible->state().readOnly, c.readOnly);
    }
}

TEST_F(CanvasAccessibleTest, TextInterfaceReadsTheVisibleBand) {
    VeltoMacCanvasAccessible::installFactory();
    CanvasServices services;
    CanvasWindow view(services);
    // The paragraph makes bytes and characters drift apart: é is two bytes but one UTF-16 unit, 𝄞
    // is four bytes and two units, the asterisks are concealed, and the entity shows as a single
    // &.
    view.open("Intro.\n\n\u00E9\U0001D11E **b** &amp; x\n", Mode::rendered);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view.canvas);
    ASSERT_NE(accessible, nullptr);
    QAccessibleTextInterface* text = accessible->textInterface();
    ASSERT_NE(text, nullptr);
    const QString value = QString::fromStdString(view.canvas->accessibilityValue());
    EXPECT_EQ(text->characterCount(), value.size());
    EXPECT_EQ(text->text(0, text->characterCount()), value);
    EXPECT_EQ(text->cursorPosition(), 0);
    EXPECT_EQ(text->selectionCount(), 0);
    // Starting from -1 proves that selection() writes 0 and 0 when nothing is selected, rather
    // than leaving its outputs untouched.
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
    // The negative start moves to 0 and the end stays at 3, so three units come back, not eight.
    EXPECT_EQ(text->text(-5, 3), value.left(3));
}

TEST_F(CanvasAccessibleTest, SelectionAndCaretTranslateToSourceBytes) {
    VeltoMacCanvasAccessible::installFactory();
    CanvasServices services;
    CanvasWindow view(services);
    // Shown: "Intro.\n\né𝄞 b & x"; é is at byte 8, 𝄞 at 10, b at 17, x at 27.
    view.open("Intro.\n\n\u00E9\U0001D11E **b** &amp; x\n", Mode::rendered);
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(view.canvas)->textInterface();
    ASSERT_NE(text, nullptr);
    const QString value = text->text(0, text->characterCount());
    // Looking the offsets up in the shown text keeps the cases valid however many units the
    // paragraph break takes.
    const int e = static_cast<int>(value.indexOf(QString::fromUtf8("\u00E9")));
    const int x = static_cast<int>(value.lastIndexOf(u'x'));
    struct Case {
        int start;
        int end;
        EditorSelection selection;
    };
    // In the source, 𝄞 fills bytes 10 to 13 and the space after it is byte 14. So e + 1 maps to
    // 10, and e + 3, one unit for é plus two for 𝄞, maps to 14. In the last row x + 1 is byte 28,
    // and 500 is cut to the end of the laid-out range.
    const Case cases[] = {
        {e + 1, x, {10, 27}},         // from the astral character to x
        {x, e + 1, {10, 27}},         // either order
        {e + 3, e + 3, {14, 14}},     // after the astral character's two units: a caret
        {-4, 2, {0, 2}},              // before the text: its start
        {x + 1, 500, {28, static_cast<uint64_t>(view.canvas->layoutResult()->coveredRange.upperBound)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        text->setSelection(0, c.start, c.end);
        // Comparing range() ignores which end was given first, so the reversed row can expect the
        // same bytes as the first.
        EXPECT_EQ(view.canvas->editPath()->selection().range(), c.selection.range());
    }
    // A round trip: the offsets become source bytes and must come back unchanged, although
    // concealed asterisks and an entity lie between them.
    text->setSelection(0, e + 1, x);
    EXPECT_EQ(text->selectionCount(), 1);
    int start = 0, end = 0;
    text->selection(0, &start, &end);
    EXPECT_EQ(start, e + 1);
    EXPECT_EQ(end, x);
    // Placing the caret also drops the selection made above, which is why the count returns to 0.
    text->setCursorPosition(x);
    EXPECT_EQ(view.canvas->editPath()->selection(), EditorSelection::caret(27));
    EXPECT_EQ(text->cursorPosition(), x);
    EXPECT_EQ(text->selectionCount(), 0);
}

TEST_F(CanvasAccessibleTest, AttributesAndLinesOfTheText) {
    VeltoMacCanvasAccessible::installFactory();
    CanvasServices services;
    CanvasWindow view(services);
    view.open("Plain then **bold** and ~~struck~~ [link](x).\n\nSecond paragraph.\n", Mode::rendered);
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(view.canvas)->textInterface();
    ASSERT_NE(text, nullptr);
    const QString value = text->text(0, text->characterCount());
    struct Case {
        const char* word;
        const char* present;
        const char* absent;
    };
    // The "struck" row forbids the bare "font-weight", so text that is not bold must carry no
    // weight attribute at all there; the "Plain" row rules out just the bold value.
    const Case cases[] = {
        {"Plain", "font-family:\"", "font-weight:bold;"},
        {"bold", "font-weight:bold;", "text-underline-style"},
        {"struck", "text-line-through-type:single;", "font-weight"},
        {"link", "text-underline-style:solid;", "text-line-through-type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const int at = static_cast<int>(value.indexOf(QString::fromUtf8(c.word)));
        ASSERT_GE(at, 0);
        int start = -1, end = -1;
        // Offset at + 1 is inside the word, so the returned run must reach back to the first
        // letter and on past the last. It may be wider than the word, hence the inequalities.
        const QString css = text->attributes(at + 1, &start, &end);
        EXPECT_TRUE(css.contains(QString::fromUtf8(c.present))) << css.toStdString();
        EXPECT_FALSE(css.contains(QString::fromUtf8(c.absent))) << css.toStdString();
        EXPECT_LE(start, at);
        // strlen counts bytes, which equal UTF-16 units here because the words are ASCII.
        EXPECT_GE(end, at + static_cast<int>(std::strlen(c.word)));
        EXPECT_TRUE(css.contains(QStringLiteral("font-size:"))) << css.toStdString();
    }
    // Line boundaries are the canvas's display lines.
    const int second = static_cast<int>(value.indexOf(QStringLiteral("Second")));
    int start = -1, end = -1;
    // Asking from the middle of "Second" must still give the line's start; trimmed() allows for a
    // line break in the returned text.
    EXPECT_EQ(text->textAtOffset(second + 3, QAccessible::LineBoundary, &start, &end).trimmed(),
              QStringLiteral("Second paragraph."));
    EXPECT_EQ(start, second);
    // Five units are enough to identify the line, and the check holds wherever the paragraph
    // wraps.
    EXPECT_EQ(text->textAtOffset(2, QAccessible::LineBoundary, &start, &end).left(5), QStringLiteral("Plain"));
    EXPECT_EQ(start, 0);
    // Other boundaries as Qt finds them.
    EXPECT_EQ(text->textAtOffset(1, QAccessible::WordBoundary, &start, &end), QStringLiteral("Plain"));
}

TEST_F(CanvasAccessibleTest, ClientsLearnOfLayoutsAndSelectionChanges) {
    VeltoMacCanvasAccessible::installFactory();
    CanvasServices services;
    CanvasWindow view(services);
    view.open("Hello **there** world.\n", Mode::rendered);
    view.canvas->relayoutCurrentBand();
    view.canvas->setAccessibilitySelectedTextRange({0, 2});
    EXPECT_TRUE(services.accessibilityEvents.empty()); // no client: nothing is sent

    services.accessibilityClientActive = true;
    view.canvas->relayoutCurrentBand();
    using Sent = CanvasServices::SentAccessibilityEvent;
    // One relayout must send exactly one event; the assertion also guards the index on the next
    // line.
    ASSERT_EQ(services.accessibilityEvents.size(), 1u);
    EXPECT_EQ(services.accessibilityEvents[0].type, QAccessible::ObjectReorder);

    // Shown: "Hello there world."; bytes 8..<18 run from "there" (character 6)
    // to the "r" of "world" (byte 18, character 14).
    services.accessibilityEvents.clear();
    view.canvas->setAccessibilitySelectedTextRange({8, 10});
    // The filter reads the event list at the time of the call, so it can be reused after a clear.
    // It returns copies, which the clear does not touch.
    auto sent = [&](QAccessible::Event type) {
        std::vector<Sent> found;
        for (const auto& event : services.accessibilityEvents)
            if (event.type == type) found.push_back(event);
        return found;
    };
    const auto carets = sent(QAccessible::TextCaretMoved);
    const auto selections = sent(QAccessible::TextSelectionChanged);
    ASSERT_FALSE(carets.empty());
    ASSERT_FALSE(selections.empty());
    // The last event of a type is the one that counts, since one change may send several. The
    // caret is reported at the selection's end: byte 18 loses four concealed asterisks and becomes
    // 14, while byte 8 loses two and becomes 6.
    EXPECT_EQ(carets.back().start, 14);
    EXPECT_EQ(selections.back().start, 6);
    EXPECT_EQ(selections.back().end, 14);

    // A caret is an empty selection where it stands.
    services.accessibilityEvents.clear();
    view.canvas->setAccessibilitySelectedTextRange({18, 0});
    ASSERT_FALSE(sent(QAccessible::TextSelectionChanged).empty());
    EXPECT_EQ(sent(QAccessible::TextSelectionChanged).back().start, 14);
    EXPECT_EQ(sent(QAccessible::TextSelectionChanged).back().end, 14);
}

} // namespace
} // namespace velto
