#include "desktop/canvas/chrome/VeltoMacConstructControl.hpp"

#include <vector>

#include <QComboBox>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QToolButton>

#include "desktop/tests/canvas/CanvasTestSupport.hpp"
#include "editor/commands/features/TableEditing.hpp"

namespace velto {
namespace {

using Destination = VeltoMacConstructControl::Destination;

class ConstructControlTest : public testing::CanvasTest {};

TableEditContext table(int row, std::optional<TableColumnAlignment> alignment = std::nullopt) {
    TableEditContext context;
    context.tableRange = ByteRange{0, 40};
    context.rowIndex = row;
    context.rowCount = 3;
    context.columnCount = 2;
    context.alignment = alignment;
    context.isStructurallyEditable = true;
    return context;
}

bool itemEnabled(const QComboBox& menu, int index) {
    return qobject_cast<const QStandardItemModel*>(menu.model())->item(index)->isEnabled();
}

TEST_F(ConstructControlTest, SizesFollowTheSubjectAndTheSameDestinationKeepsTyping) {
    VeltoMacConstructControl control(QRectF(50, 50, 10, 10));
    EXPECT_EQ(control.geometry(), QRect(0, 0, 240, 28));
    EXPECT_TRUE(control.isHidden());

    control.show(Destination{"a.md"});
    EXPECT_EQ(control.size(), QSize(260, 28));
    EXPECT_EQ(control.field()->text(), "a.md");
    EXPECT_FALSE(control.field()->isHidden());
    EXPECT_TRUE(control.tableRow()->isHidden());
    control.field()->setText("a.md#part"); // the user is typing
    control.show(Destination{"a.md"});
    EXPECT_EQ(control.field()->text(), "a.md#part");
    control.show(Destination{"b.md"});
    EXPECT_EQ(control.field()->text(), "b.md");

    control.show(table(1));
    EXPECT_EQ(control.size(), QSize(316, 28));
    EXPECT_TRUE(control.field()->isHidden());
    EXPECT_FALSE(control.tableRow()->isHidden());

    control.show(std::nullopt);
    EXPECT_TRUE(control.isHidden());
    EXPECT_TRUE(control.field()->isHidden());
    EXPECT_TRUE(control.tableRow()->isHidden());
}

TEST_F(ConstructControlTest, AlignmentButtonsAndItemsFollowTheContext) {
    VeltoMacConstructControl control(QRectF{});
    const struct {
        std::optional<TableColumnAlignment> alignment;
        std::vector<bool> checked; // left, center, right
    } cases[] = {
        {std::nullopt, {false, false, false}},
        {TableColumnAlignment::center, {false, true, false}},
        {TableColumnAlignment::right, {false, false, true}},
    };
    for (const auto& entry : cases) {
        control.show(table(1, entry.alignment));
        std::vector<bool> checked;
        for (TableColumnAlignment alignment : allTableColumnAlignments)
            checked.push_back(control.alignmentButton(alignment)->isChecked());
        EXPECT_EQ(checked, entry.checked);
    }
    for (const TableEditContext& context : {table(0), table(1), table(2)}) {
        control.show(context);
        QComboBox& rows = *control.rowMenu();
        ASSERT_EQ(rows.itemText(0), "Row");
        for (int index = 1; index < rows.count(); ++index) {
            const auto command = tableEditCommandFromRawValue(rows.itemData(index).toString().toStdString());
            ASSERT_TRUE(command);
            EXPECT_EQ(itemEnabled(rows, index), TableEditing::isAvailable(*command, context)) << index;
        }
    }
    EXPECT_EQ(control.alignmentButton(TableColumnAlignment::right)->objectName(), "right");
}

TEST_F(ConstructControlTest, ChoicesSendTheirCommands) {
    VeltoMacConstructControl control(QRectF{});
    control.show(table(1));
    std::vector<TableEditCommand> sent;
    control.onTableCommand = [&](TableEditCommand command) { sent.push_back(command); };
    std::vector<std::string> destinations;
    control.onDestination = [&](const std::string& text) { destinations.push_back(text); };

    QComboBox& rows = *control.rowMenu();
    const int deleteRow = rows.findText("Delete Row");
    rows.setCurrentIndex(deleteRow);
    emit rows.activated(deleteRow);
    EXPECT_EQ(rows.currentIndex(), 0);
    EXPECT_EQ(rows.currentText(), "Row");
    emit rows.activated(0); // the title item does nothing
    control.alignmentButton(TableColumnAlignment::right)->click();
    EXPECT_FALSE(control.alignmentButton(TableColumnAlignment::right)->isChecked());
    EXPECT_EQ(sent, (std::vector<TableEditCommand>{TableEditCommand::deleteRow, TableEditCommand::alignRight}));

    control.show(Destination{"x"});
    control.field()->setText("y.md");
    emit control.field()->returnPressed();
    EXPECT_EQ(destinations, std::vector<std::string>{"y.md"});
}

TEST_F(ConstructControlTest, PlacementStaysInsideTheHost) {
    const QRectF bounds(0, 0, 800, 600);
    using Control = VeltoMacConstructControl;
    // Room below: 4 points under the line, or above it when unflipped.
    EXPECT_EQ(Control::placedOrigin(QRectF(100, 100, 300, 20), bounds, true, 260), QPointF(100, 124));
    EXPECT_EQ(Control::placedOrigin(QRectF(100, 100, 300, 20), bounds, false, 260), QPointF(100, 68));
    // Near the bottom of a flipped host: above the line instead.
    EXPECT_EQ(Control::placedOrigin(QRectF(100, 570, 300, 20), bounds, true, 260), QPointF(100, 538));
    // Near the right edge: 8 points of margin.
    EXPECT_EQ(Control::placedOrigin(QRectF(700, 100, 50, 20), bounds, true, 260), QPointF(532, 124));
    // A host narrower than the control: x stays at 8.
    EXPECT_EQ(Control::placedOrigin(QRectF(50, 10, 50, 20), QRectF(0, 0, 200, 600), true, 316), QPointF(8, 34));

    QWidget host;
    host.resize(800, 600);
    auto* control = new VeltoMacConstructControl(QRectF{}, &host);
    control->show(Destination{"x"});
    control->place(QRectF(100, 570, 300, 20), &host);
    EXPECT_EQ(control->pos(), QPoint(100, 538));
}

// The control follows its construct: once the line has left the host the
// control goes too, and it comes back with the line.
TEST_F(ConstructControlTest, ALineOutsideTheHostHidesTheControl) {
    QWidget host;
    host.resize(800, 600);
    auto* control = new VeltoMacConstructControl(QRectF{}, &host);
    const struct {
        const char* name;
        QRectF line;
        bool shown;
    } cases[] = {
        {"inside", {100, 100, 300, 20}, true},
        {"above the top", {100, -30, 300, 20}, false},
        {"ending at the top", {100, -20, 300, 20}, false},
        {"partly above the top", {100, -10, 300, 20}, true},
        {"below the bottom", {100, 600, 300, 20}, false},
        {"partly below the bottom", {100, 590, 300, 20}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        control->show(Destination{"x"});
        control->place(c.line, &host);
        EXPECT_EQ(control->isVisibleTo(&host), c.shown);
        EXPECT_EQ(control->subject(), std::optional<VeltoMacConstructControl::Subject>(Destination{"x"}));
    }
}

// A destination wider than the field shows its start and its end, never a
// tail cut off mid-word at the left edge.
TEST_F(ConstructControlTest, ALongDestinationShowsItsStartAndItsEnd) {
    VeltoMacConstructControl control(QRectF{});
    const std::string longDestination = "https://tracker.example.com/velto/issues/12345/comments/67890#discussion";
    control.show(Destination{longDestination});
    const QString shown = control.shownDestination();
    EXPECT_TRUE(shown.startsWith("https://")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("discussion")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_EQ(control.field()->text().toStdString(), longDestination); // the text itself is whole
    EXPECT_EQ(control.field()->cursorPosition(), 0);

    control.show(Destination{"a.md"});
    EXPECT_EQ(control.shownDestination(), "a.md");
}

} // namespace
} // namespace velto
