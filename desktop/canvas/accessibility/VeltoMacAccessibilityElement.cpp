/*
 * Answers Qt's accessibility queries for one record by combining three sources: the record for
 * role, state and table position, the configuration for texts, and the live canvas for geometry
 * and actions. Tree queries run over raw pointers that must be linked before Qt asks, first
 * parents and children, then setTable for tables. Cells find their table and headers by walking up
 * those links, and tables find cells by walking down through their rows.
 */
#include "desktop/canvas/accessibility/VeltoMacAccessibilityElement.hpp"

#include <algorithm>

#include "desktop/canvas/accessibility/VeltoMacAccessibilityColumn.hpp"
#include "desktop/canvas/VeltoMacCanvasView.hpp"

namespace velto {

using Case = EditorAccessibilityElement::Role::Case;

VeltoMacAccessibilityElement::VeltoMacAccessibilityElement(VeltoMacCanvasView* canvas,
                                                           EditorAccessibilityElement record,
                                                           VeltoMacAccessibilityConfiguration configuration)
    : canvas_(canvas), record_(record), configuration_(std::move(configuration)) {}

VeltoMacCanvasView* VeltoMacAccessibilityElement::canvas() const { return canvas_.data(); }

QRectF VeltoMacAccessibilityElement::accessibilityFrame() const {
    return canvas_ ? canvas_->accessibilityScreenFrame(record_) : QRectF();
}

bool VeltoMacAccessibilityElement::accessibilityPerformPress() {
    // The canvas may be destroyed while Qt still holds this element, so the weak pointer is tested
    // before each use.
    if (!canvas_) return false;
    const uint64_t start = record_.sourceRange.lowerBound;
    switch (record_.role.kind()) {
    case Case::task:
        // Both conditions are tested before the selection moves, so a refused press leaves the
        // user's caret where it was.
        if (!canvas_->acceptsEditing() || !canvas_->editPath()) return false;
        // The toggle command is given no position, so the caret goes to the task's start first;
        // with the two calls swapped, the command would run against the old selection.
        canvas_->moveSelection(EditorSelection::caret(start));
        return canvas_->perform(EditorCommand::toggleTaskStatus);
    case Case::link: canvas_->activateLink(start); return true;
    default: return false;
    }
}

void VeltoMacAccessibilityElement::setTable(std::vector<VeltoMacAccessibilityElement*> rows,
                                            std::vector<VeltoMacAccessibilityColumn*> columns) {
    rows_ = std::move(rows);
    columns_ = std::move(columns);
    // Rows replace whatever children were appended before, so child indexes of a table are row
    // indexes. Columns stay out of the children and are reached through columns().
    children_ = rows_;
    header_ = rows_.empty() ? nullptr : rows_.front();
}

bool VeltoMacAccessibilityElement::isValid() const { return !canvas_.isNull(); }

QAccessibleInterface* VeltoMacAccessibilityElement::childAt(int x, int y) const {
    for (VeltoMacAccessibilityElement* child : children_)
        if (child->rect().contains(x, y)) return child;
    return nullptr;
}

QAccessibleInterface* VeltoMacAccessibilityElement::parent() const {
    // Elements without a parent element hang directly under the canvas, whose interface is looked
    // up on each call; null once the canvas is gone.
    if (parent_) return parent_;
    return canvas_ ? QAccessible::queryAccessibleInterface(canvas_.data()) : nullptr;
}

QAccessibleInterface* VeltoMacAccessibilityElement::child(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[static_cast<std::size_t>(index)];
}

int VeltoMacAccessibilityElement::childCount() const { return static_cast<int>(children_.size()); }

int VeltoMacAccessibilityElement::indexOfChild(const QAccessibleInterface* child) const {
    const auto found = std::find(children_.begin(), children_.end(), child);
    return found == children_.end() ? -1 : static_cast<int>(found - children_.begin());
}

QString VeltoMacAccessibilityElement::text(QAccessible::Text kind) const {
    const auto& c = configuration_;
    // Points at the configuration's optional text. Kinds that don't set it return from inside the
    // switch, so it is never null at the final dereference.
    const std::optional<std::string>* text = nullptr;
    switch (kind) {
    case QAccessible::Name: text = &c.label; break;
    case QAccessible::Help: text = &c.help; break;
    case QAccessible::Description: text = &c.roleDescription; break;
    case QAccessible::Value:
        // Only a text value is returned here. A Boolean value gives an empty string, and a task's
        // checked state reaches Qt through state() instead.
        if (const auto* value = std::get_if<std::string>(&c.value)) return QString::fromStdString(*value);
        return {};
    default: return {};
    }
    return *text ? QString::fromStdString(**text) : QString();
}

QRect VeltoMacAccessibilityElement::rect() const { return accessibilityFrame().toAlignedRect(); }

QAccessible::Role VeltoMacAccessibilityElement::role() const {
    switch (record_.role.kind()) {
    case Case::heading: return QAccessible::Heading;
    case Case::list: return QAccessible::List;
    case Case::task: return QAccessible::CheckBox;
    case Case::callout:
    case Case::quote: return QAccessible::Grouping;
    case Case::tableRow: return QAccessible::Row;
    case Case::tableCell: return QAccessible::Cell;
    case Case::text:
    case Case::code:
    case Case::math: return QAccessible::StaticText;
    case Case::link: return QAccessible::Link;
    case Case::listItem: return QAccessible::ListItem;
    case Case::image: return QAccessible::Graphic;
    case Case::table: return QAccessible::Table;
    case Case::rule: return QAccessible::Separator;
    }
    return QAccessible::NoRole;
}

QAccessible::State VeltoMacAccessibilityElement::state() const {
    QAccessible::State state;
    state.disabled = !configuration_.enabled;
    if (is(Case::task)) {
        state.checkable = true;
        state.checked = record_.role.checked();
    }
    if (is(Case::link)) state.linked = true;
    return state;
}

void* VeltoMacAccessibilityElement::interface_cast(QAccessible::InterfaceType type) {
    switch (type) {
    case QAccessible::ActionInterface:
        // The result leaves as void*, so the cast to the exact base has to happen first: with
        // several base classes each interface sits at its own address inside the object, and a
        // plain `this` would point Qt at the wrong one.
        return is(Case::task) || is(Case::link) ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    case QAccessible::TableInterface: return is(Case::table) ? static_cast<QAccessibleTableInterface*>(this) : nullptr;
    case QAccessible::TableCellInterface:
        return is(Case::tableCell) ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
    default: return nullptr;
    }
}

QStringList VeltoMacAccessibilityElement::actionNames() const {
    if (is(Case::task) || is(Case::link)) return {pressAction()};
    return {};
}

void VeltoMacAccessibilityElement::doAction(const QString& actionName) {
    // Other action names are ignored, and the result of the press is dropped because Qt's call
    // returns nothing.
    if (actionName == pressAction()) accessibilityPerformPress();
}

QAccessibleInterface* VeltoMacAccessibilityElement::cellAt(int row, int column) const {
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return nullptr;
    // The row is a position in the table, but the column is matched against each cell's record,
    // not its place in the row. In a row whose cells carry columns 0 and 2, asking for column 2
    // finds the second child and asking for column 1 gives null.
    for (VeltoMacAccessibilityElement* cell : rows_[static_cast<std::size_t>(row)]->children())
        if (cell->record().role.column() == column) return cell;
    return nullptr;
}

QString VeltoMacAccessibilityElement::columnDescription(int column) const {
    if (column < 0 || static_cast<std::size_t>(column) >= columns_.size()) return {};
    return QString::fromStdString(columns_[static_cast<std::size_t>(column)]->label());
}

QString VeltoMacAccessibilityElement::rowDescription(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return {};
    return rows_[static_cast<std::size_t>(row)]->text(QAccessible::Name);
}

QList<QAccessibleInterface*> VeltoMacAccessibilityElement::columnHeaderCells() const {
    // The downcast holds because table() returns either null or another element of this class.
    const auto* owner = static_cast<VeltoMacAccessibilityElement*>(table());
    // Cells of the header row get no headers, otherwise each would be announced as its own header.
    if (!owner || !owner->header() || parent_ == owner->header()) return {};
    QList<QAccessibleInterface*> headers;
    for (VeltoMacAccessibilityElement* cell : owner->header()->children())
        if (cell->record().role.column() == record_.role.column()) headers.push_back(cell);
    return headers;
}

int VeltoMacAccessibilityElement::columnIndex() const { return static_cast<int>(record_.role.column()); }

int VeltoMacAccessibilityElement::rowIndex() const { return static_cast<int>(record_.role.row()); }

QAccessibleInterface* VeltoMacAccessibilityElement::table() const {
    // Expects exactly the nesting cell, row, table: the grandparent must be a table. With a
    // missing link or another role two levels up the answer is null, and columnHeaderCells then
    // returns an empty list.
    if (!parent_ || !parent_->parent_ || !parent_->parent_->is(Case::table)) return nullptr;
    return parent_->parent_;
}

} // namespace velto
