/*
 * Keeps the control's subject and position; having a subject is what makes it visible.
 */
#include "desktop/canvas/VeltoMacConstructControl.hpp"

namespace velto {

VeltoMacConstructControl::VeltoMacConstructControl(const QRectF& frame, QWidget* parent) : QWidget(parent) {
    setGeometry(frame.toRect());
    setVisible(false);
}

void VeltoMacConstructControl::show(std::optional<Subject> subject) {
    subject_ = std::move(subject);
    setVisible(subject_.has_value());
}

void VeltoMacConstructControl::place(const QRectF& below, QWidget* host) {
    // Recorded even without a host, in which case the widget does not move.
    placement_ = below;
    if (host == nullptr) return;
    const QPoint origin = QPointF(below.left(), below.bottom()).toPoint();
    QWidget* parent = parentWidget();
    // move() expects parent coordinates, so a point in another host is converted through global
    // ones.
    move(parent == nullptr || parent == host ? origin : parent->mapFromGlobal(host->mapToGlobal(origin)));
}

} // namespace velto
