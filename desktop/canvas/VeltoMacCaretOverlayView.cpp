/*
 * Places, paints and blinks the caret, and watches the window for changes that affect it. The
 * frame stays in document coordinates, and place turns it into whole widget pixels, so scrolling
 * needs only a new clip origin. The blink is a child animation that drives setAlpha, which
 * repaints the pill at that opacity.
 */
#include "desktop/canvas/VeltoMacCaretOverlayView.hpp"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace velto {

VeltoMacCaretOverlayView::VeltoMacCaretOverlayView(QWidget* canvas) : QWidget(canvas) {
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void VeltoMacCaretOverlayView::setFrame(const QRectF& frame, double clipOriginY) {
    frame_ = frame;
    place(clipOriginY);
}

void VeltoMacCaretOverlayView::place(double clipOriginY) {
    const QRectF placed = frame_.translated(0, -clipOriginY);
    // Rounds outwards so that a fractional frame fits whole pixels. The -1 is there because
    // QRect's bottom-right corner is inclusive: left 10.25 and right 12.25 give pixels 10 to 12, a
    // width of 3.
    setGeometry(QRect(QPoint(static_cast<int>(std::floor(placed.left())), static_cast<int>(std::floor(placed.top()))),
                      QPoint(static_cast<int>(std::ceil(placed.right())) - 1,
                             static_cast<int>(std::ceil(placed.bottom())) - 1)));
}

void VeltoMacCaretOverlayView::setAlpha(double alpha) {
    if (alpha == alpha_) return;
    alpha_ = alpha;
    update();
}

// The animation is looked up by name among the direct children, so no pointer is stored that could
// dangle.
QVariantAnimation* VeltoMacCaretOverlayView::animation() const {
    return findChild<QVariantAnimation*>(QString::fromLatin1(animationName), Qt::FindDirectChildrenOnly);
}

void VeltoMacCaretOverlayView::removeAnimation() {
    if (QVariantAnimation* running = animation()) {
        running->stop();
        // Deleted at once rather than later, so that animation() cannot find the old one when a
        // new blink starts.
        delete running;
    }
    keyframes_.reset();
}

void VeltoMacCaretOverlayView::beginBlinking(const VeltoCaretBlinkTimeline& blink) {
    // The same timeline starts its running animation over, as every key does.
    if (QVariantAnimation* running = animation(); running != nullptr && timeline == blink && keyframes_) {
        setAlpha(1);
        running->stop();
        running->start();
        return;
    }
    removeAnimation();
    setAlpha(1);
    timeline = blink;
    const double cycle = blink.duration();
    const auto keyTimes = blink.normalizedKeyTimes();
    // The negated test also catches a NaN cycle. Alpha is already 1 here, so returning leaves a
    // steady caret.
    if (!(cycle > 0) || keyTimes.size() != 5) return;
    auto* animation = new QVariantAnimation(this);
    animation->setObjectName(QString::fromLatin1(animationName));
    animation->setStartValue(0.0);
    // The value runs over elapsed milliseconds: a 1.2 second cycle runs from 0 to 1200, and the
    // handler divides by 1000 to get seconds back. The duration is kept at 1 or more because a
    // tiny cycle would round to 0.
    animation->setEndValue(cycle * 1000.0);
    animation->setDuration(std::max(1, static_cast<int>(std::lround(cycle * 1000.0))));
    animation->setEasingCurve(QEasingCurve::Linear);
    animation->setLoopCount(-1);
    // The timeline is captured by copy, since the handler outlives the reference passed in.
    QObject::connect(animation, &QVariantAnimation::valueChanged, this, [this, blink](const QVariant& value) {
        setAlpha(blink.opacity(value.toDouble() / 1000.0));
    });
    // A record of the blink; the opacity itself comes from the timeline in the handler above.
    keyframes_ = Keyframes{{1, 1, 0, 0, 1}, keyTimes, true, 4};
    animation->start();
}

void VeltoMacCaretOverlayView::hideCaret() {
    removeAnimation();
    hide();
    alpha_ = 1;
    timeline.reset();
}

void VeltoMacCaretOverlayView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setOpacity(alpha_);
    // The widget's pixel box holds the frame's fraction: paint the frame itself.
    const QRectF bounds = frame_.translated(-frame_.topLeft()) .translated(frame_.left() - std::floor(frame_.left()),
                                                                           frame_.top() - std::floor(frame_.top()));
    // Half the shorter side makes the ends round: a 2 by 18 caret gets a radius of 1.
    const double radius = std::min(bounds.width(), bounds.height()) / 2;
    QPainterPath path;
    path.addRoundedRect(bounds, radius, radius);
    painter.fillPath(path, color);
}

VeltoMacCaretWindowObserver::VeltoMacCaretWindowObserver(QWidget* window, std::function<void(bool)> changed)
    : QObject(window), changed_(std::move(changed)) {
    window->installEventFilter(this);
    // The window handle is null until the native window exists; then only the widget is watched.
    if (QWindow* handle = window->windowHandle()) handle->installEventFilter(this);
}

// True is reported for activation alone; the other listed events report false. The events are
// passed on to the base class, not consumed.
bool VeltoMacCaretWindowObserver::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::WindowActivate: changed_(true); break;
    case QEvent::WindowDeactivate:
    case QEvent::Expose:
    case QEvent::Show:
    case QEvent::Hide: changed_(false); break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velto
