#pragma once

#include <QAccessibleInterface>
#include <QRectF>

#include <string>
#include <vector>

namespace velto {

class VeltoMacAccessibilityElement;

// A column of a table, made up for assistive technology: its cells, in row
// order, and the union of their frames. Registered and released with the
// element tree that made it.
class VeltoMacAccessibilityColumn : public QAccessibleInterface {
public:
    VeltoMacAccessibilityColumn(VeltoMacAccessibilityElement* table, std::string label,
                                std::vector<VeltoMacAccessibilityElement*> cells);

    const std::string& label() const { return label_; }
    VeltoMacAccessibilityElement* tableElement() const { return table_; }
    const std::vector<VeltoMacAccessibilityElement*>& cells() const { return cells_; }
    // The frame as last refreshed: the union of the cells' current frames,
    // the zero rectangle without cells.
    QRectF frame() const { return frame_; }
    void refreshFrame();

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override { return static_cast<int>(cells_.size()); }
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text kind) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return frame_.toAlignedRect(); }
    QAccessible::Role role() const override { return QAccessible::Column; }
    QAccessible::State state() const override { return {}; }

private:
    VeltoMacAccessibilityElement* table_;
    std::string label_;
    std::vector<VeltoMacAccessibilityElement*> cells_;
    QRectF frame_;
};

} // namespace velto
