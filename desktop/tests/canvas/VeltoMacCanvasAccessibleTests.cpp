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
    VeltoMacCanvasAccessible::installFactory();
    CanvasServices services;
    CanvasWindow view(services);
    view.window.setWindowTitle("Notes.md");
    struct Case {
        Mode mode;
        bool readOnly;
    };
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

} // namespace
} // namespace velto
