#pragma once

#include <QByteArray>
#include <QEasingCurve>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QVariant>

class QGraphicsOpacityEffect;
class QObject;
class QWidget;

namespace velto {

// The property changes of one step of a zen transition. With a group they
// are added to it as animations of its duration on the ease-in-ease-out
// curve; without one they apply at once.
class VeltoMacZenAnimationStep {
public:
    VeltoMacZenAnimationStep() = default;
    VeltoMacZenAnimationStep(QParallelAnimationGroup* group, int milliseconds)
        : group_(group), milliseconds_(milliseconds) {}

    void animate(QObject* target, const QByteArray& property, const QVariant& value);
    // The view's alpha: the opacity of its opacity effect, installed on first use.
    void fade(QWidget* view, double alpha);

    // The cubic Bézier (0.42, 0), (0.58, 1).
    static QEasingCurve easeInEaseOut();
    // The view's opacity effect, installed when it has none.
    static QGraphicsOpacityEffect* opacityEffect(QWidget* view);

private:
    QPointer<QParallelAnimationGroup> group_;
    int milliseconds_ = 0;
};

} // namespace velto
