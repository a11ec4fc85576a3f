#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QPointer>
#include <QRectF>

#include <vector>

#include "desktop/canvas/accessibility/VeltoMacAccessibilityConfiguration.hpp"
#include "editor/layout/EditorAccessibilityElement.hpp"

namespace velto {

class VeltoMacAccessibilityColumn;
class VeltoMacCanvasView;

// One record of the canvas's accessibility model as Qt sees it. Not a
// QObject: the cache that makes it registers it with Qt and releases it.
// Holds the canvas weakly; once the canvas is gone it answers a zero frame,
// refuses presses and reports itself invalid. Tables answer the table
// interface over their rows and cells, cells the cell interface, tasks and
// links the press action.
class VeltoMacAccessibilityElement : public QAccessibleInterface,
                                     public QAccessibleActionInterface,
                                     public QAccessibleTableInterface,
                                     public QAccessibleTableCellInterface {
public:
    VeltoMacAccessibilityElement(VeltoMacCanvasView* canvas, EditorAccessibilityElement record,
                                 VeltoMacAccessibilityConfiguration configuration);

    const EditorAccessibilityElement& record() const { return record_; }
    const VeltoMacAccessibilityConfiguration& configuration() const { return configuration_; }
    VeltoMacCanvasView* canvas() const;

    // The record's screen frame, computed anew on every call.
    QRectF accessibilityFrame() const;
    // Whether the press did something: a task toggles in an editing mode, a
    // link is activated; every other role answers false.
    bool accessibilityPerformPress();

    // The tree, set once by the cache. No parent element means the canvas.
    VeltoMacAccessibilityElement* parentElement() const { return parent_; }
    const std::vector<VeltoMacAccessibilityElement*>& children() const { return children_; }
    void setParentElement(VeltoMacAccessibilityElement* parent) { parent_ = parent; }
    void appendChild(VeltoMacAccessibilityElement* child) { children_.push_back(child); }
    // Tables: rows, synthesized columns and the header row (the first row).
    const std::vector<VeltoMacAccessibilityElement*>& rows() const { return rows_; }
    const std::vector<VeltoMacAccessibilityColumn*>& columns() const { return columns_; }
    VeltoMacAccessibilityElement* header() const { return header_; }
    void setTable(std::vector<VeltoMacAccessibilityElement*> rows, std::vector<VeltoMacAccessibilityColumn*> columns);

    // QAccessibleInterface.
    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text kind) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleActionInterface: "press" for tasks and links.
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // QAccessibleTableInterface, over the rows and their cells.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override { return 0; }
    QList<QAccessibleInterface*> selectedCells() const override { return {}; }
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override { return static_cast<int>(columns_.size()); }
    int rowCount() const override { return static_cast<int>(rows_.size()); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

    // QAccessibleTableCellInterface.
    bool isSelected() const override { return false; }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override;
    int rowIndex() const override;
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override;

private:
    bool is(EditorAccessibilityElement::Role::Case kind) const { return record_.role.kind() == kind; }

    QPointer<VeltoMacCanvasView> canvas_;
    EditorAccessibilityElement record_;
    VeltoMacAccessibilityConfiguration configuration_;
    VeltoMacAccessibilityElement* parent_ = nullptr;
    std::vector<VeltoMacAccessibilityElement*> children_;
    std::vector<VeltoMacAccessibilityElement*> rows_;
    std::vector<VeltoMacAccessibilityColumn*> columns_;
    VeltoMacAccessibilityElement* header_ = nullptr;
};

} // namespace velto
