#include "desktop/canvas/zen/VeltoMacZenAnimationStep.hpp"

#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QWidget>

namespace velto {

void VeltoMacZenAnimationStep::animate(QObject* target, const QByteArray& property, const QVariant& value) {
    if (!target) return;
    if (!group_) {
        target->setProperty(property.constData(), value);
        return;
    }
    auto* animation = new QPropertyAnimation(target, property);
    animation->setDuration(milliseconds_);
    animation->setEasingCurve(easeInEaseOut());
    animation->setEndValue(value);
    group_->addAnimation(animation);
}

void VeltoMacZenAnimationStep::fade(QWidget* view, double alpha) {
    if (view) animate(opacityEffect(view), "opacity", alpha);
}

QEasingCurve VeltoMacZenAnimationStep::easeInEaseOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

QGraphicsOpacityEffect* VeltoMacZenAnimationStep::opacityEffect(QWidget* view) {
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect())) return effect;
    auto* effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(1);
    // A mask keeps the effect drawing through its own pixmap even when
    // opaque: drawn straight to the device, a view's children would each
    // begin a second painter on it.
    effect->setOpacityMask(QBrush(Qt::white));
    view->setGraphicsEffect(effect);
    return effect;
}

} // namespace velto
