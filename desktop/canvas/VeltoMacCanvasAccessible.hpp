#pragma once

#include <QAccessibleWidget>

namespace velto {

class VeltoMacCanvasView;

// The canvas as Qt sees it: an editable, multi-line text area.
class VeltoMacCanvasAccessible : public QAccessibleWidget {
public:
    explicit VeltoMacCanvasAccessible(VeltoMacCanvasView* canvas);

    QString text(QAccessible::Text kind) const override;
    QAccessible::State state() const override;

    // Answers for canvases through QAccessible::queryAccessibleInterface;
    // installing twice changes nothing.
    static void installFactory();

private:
    const VeltoMacCanvasView* canvas() const;
};

} // namespace velto
