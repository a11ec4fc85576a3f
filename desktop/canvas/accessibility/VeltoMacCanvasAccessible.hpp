#pragma once

#include <QAccessibleWidget>

#include <cstdint>
#include <optional>
#include <vector>

#include "desktop/canvas/accessibility/VeltoMacAccessibilityOffsetMap.hpp"

namespace velto {

class VeltoMacCanvasView;

// The canvas as Qt sees it: an editable, multi-line text area whose text is
// the visible band, offsets translated to and from source bytes.
class VeltoMacCanvasAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit VeltoMacCanvasAccessible(VeltoMacCanvasView* canvas);

    QString text(QAccessible::Text kind) const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;
    // Lines are the canvas's display lines; other boundaries as Qt finds them.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;

    // The element tree's roots first, then the canvas's own child widgets.
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    // Answers for canvases through QAccessible::queryAccessibleInterface;
    // installing twice changes nothing.
    static void installFactory();

private:
    const VeltoMacCanvasView* canvas() const;
    VeltoMacCanvasView* canvas();
    const std::vector<class VeltoMacAccessibilityElement*>& roots() const;
    // The canvas's child widgets as Qt lists them, less the live-edit wash.
    std::vector<QAccessibleInterface*> widgetChildren() const;
    // Rebuilt once per layout pass.
    const VeltoMacAccessibilityOffsetMap& offsetMap() const;
    void selectBytes(int startOffset, int endOffset);

    mutable VeltoMacAccessibilityOffsetMap map_;
    mutable std::optional<std::pair<int64_t, const void*>> mapKey_;
};

} // namespace velto
