/*
 * Presents one table column to Qt as an accessible object over cells that belong to the element
 * tree. Validity and parent come from the table pointer, which is used without a null check, so
 * the table element has to outlive the column. The column's own rectangle is a stored one that
 * changes only in refreshFrame, while hit testing asks the cells for their current rectangles.
 */
#include "desktop/canvas/accessibility/VeltoMacAccessibilityColumn.hpp"

#include <algorithm>

#include "desktop/canvas/accessibility/VeltoMacAccessibilityElement.hpp"

namespace velto {

VeltoMacAccessibilityColumn::VeltoMacAccessibilityColumn(VeltoMacAccessibilityElement* table, std::string label,
                                                         std::vector<VeltoMacAccessibilityElement*> cells)
    : table_(table), label_(std::move(label)), cells_(std::move(cells)) {}

void VeltoMacAccessibilityColumn::refreshFrame() {
    QRectF united;
    // A null rectangle adds nothing to a union, so the empty start value does not pull the result
    // towards the origin.
    for (const VeltoMacAccessibilityElement* cell : cells_) united = united.united(cell->accessibilityFrame());
    frame_ = united;
}

bool VeltoMacAccessibilityColumn::isValid() const { return table_->isValid(); }

QAccessibleInterface* VeltoMacAccessibilityColumn::childAt(int x, int y) const {
    for (VeltoMacAccessibilityElement* cell : cells_)
        if (cell->rect().contains(x, y)) return cell;
    return nullptr;
}

QAccessibleInterface* VeltoMacAccessibilityColumn::parent() const { return table_; }

QAccessibleInterface* VeltoMacAccessibilityColumn::child(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return cells_[static_cast<std::size_t>(index)];
}

int VeltoMacAccessibilityColumn::indexOfChild(const QAccessibleInterface* child) const {
    const auto found = std::find(cells_.begin(), cells_.end(), child);
    return found == cells_.end() ? -1 : static_cast<int>(found - cells_.begin());
}

QString VeltoMacAccessibilityColumn::text(QAccessible::Text kind) const {
    return kind == QAccessible::Name ? QString::fromStdString(label_) : QString();
}

} // namespace velto
