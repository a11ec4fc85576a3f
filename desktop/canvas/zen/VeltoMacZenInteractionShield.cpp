/*
 * Lies over its parent as a child widget that swallows mouse, wheel and context menu events, and
 * filters the parent's events to keep its own size and its place on top.
 */
#include "desktop/canvas/zen/VeltoMacZenInteractionShield.hpp"

#include <QEvent>

#include "desktop/canvas/zen/VeltoMacZenAccessible.hpp"

namespace velto {

VeltoMacZenInteractionShield::VeltoMacZenInteractionShield(QWidget* materialView) : QWidget(materialView) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_NoMousePropagation);
    VeltoMacZenAccessible::setHidden(this, true);
    setGeometry(materialView->rect());
    materialView->installEventFilter(this);
    show();
    raise();
}

bool VeltoMacZenInteractionShield::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

bool VeltoMacZenInteractionShield::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // A child added later would otherwise be stacked above the shield and take clicks.
    if (watched == parent() && event->type() == QEvent::ChildAdded) raise();
    // False lets the material view handle its events as usual.
    return false;
}

} // namespace velto
