/*
 * Checks what assistive technology is told about a canvas. Each test installs the accessibility
 * factory, opens Markdown in a canvas window, and asks Qt for the canvas's interface, which it
 * compares with the canvas's own accessibilityValue(). The factory must be installed before the
 * query, or Qt has no canvas-specific interface to hand out.
 */
#include "desktop/tests/canvas/CanvasTestSupport.hpp"

#include <QAccessible>

#include "desktop/canvas/VeltoMacCanvasAccessible.hpp"

namespace velto {
namespace {

using testing::CanvasServices;
using testing::CanvasWindow;
using Mode = VeltoMacCanvasView::Mode;

class CanvasAccessibleTest : public testing::CanvasTest {};

TEST_F(CanvasAccessibleTest, CanvasAnswersAsATextAreaInEveryMode) {
    VeltoMacCanvasAccessible::installFactory();
    // The second call checks that installing twice does no harm.
    VeltoMacCanvasAccessible::installFactory();
    CanvasServices services;
    CanvasWindow view(services);
    view.window.setWindowTitle("Notes.md");
    struct Case {
        Mode mode;
        bool readOnly;
    };
    // Only the view mode reports itself read-only; the role stays EditableText in all three.
    const Case cases[] = {{Mode::view, true}, {Mode::rendered, false}, {Mode::sourceCode, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(VeltoMacCanvasView::rawValue(c.mode)));
        view.open("Hello **there**.\n", c.mode);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view.canvas);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::EditableText);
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
    // Starting from -1 shows that selection() writes zeros even when there is no selection.
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
    // A negative start is clamped to 0 and the end stays 3, so the first three units come back.
    EXPECT_EQ(text->text(-5, 3), value.left(3));
}

} // namespace
} // namespace velto
