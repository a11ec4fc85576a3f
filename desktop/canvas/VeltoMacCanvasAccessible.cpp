#include "desktop/canvas/VeltoMacCanvasAccessible.hpp"

#include "desktop/canvas/VeltoMacCanvasView.hpp"

namespace velto {

namespace {

QAccessibleInterface* canvasFactory(const QString&, QObject* object) {
    if (auto* canvas = dynamic_cast<VeltoMacCanvasView*>(object)) return new VeltoMacCanvasAccessible(canvas);
    return nullptr;
}

} // namespace

VeltoMacCanvasAccessible::VeltoMacCanvasAccessible(VeltoMacCanvasView* canvas)
    : QAccessibleWidget(canvas, QAccessible::EditableText) {}

const VeltoMacCanvasView* VeltoMacCanvasAccessible::canvas() const {
    return static_cast<const VeltoMacCanvasView*>(widget());
}

QString VeltoMacCanvasAccessible::text(QAccessible::Text kind) const {
    switch (kind) {
    case QAccessible::Name: return QString::fromStdString(canvas()->accessibilityLabel());
    case QAccessible::Description:
        return QString::fromUtf8(VeltoMacCanvasView::accessibilityRoleDescription().data(),
                                 static_cast<qsizetype>(VeltoMacCanvasView::accessibilityRoleDescription().size()));
    case QAccessible::Value: return QString::fromStdString(canvas()->accessibilityValue());
    default: return QAccessibleWidget::text(kind);
    }
}

QAccessible::State VeltoMacCanvasAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.multiLine = true;
    state.editable = canvas()->acceptsEditing();
    state.readOnly = !canvas()->acceptsEditing();
    return state;
}

void VeltoMacCanvasAccessible::installFactory() { QAccessible::installFactory(canvasFactory); }

} // namespace velto
