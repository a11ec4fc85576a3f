#pragma once

#include <QApplication>
#include <QMouseEvent>

#include <optional>

#include "desktop/canvas/VeltoMacCanvasView.hpp"

namespace velto::testing {

// Left-button events at view points with timestamps of our own, so that
// presses count as double and triple clicks exactly when a test says so.
struct CanvasMouse {
    VeltoMacCanvasView& canvas;
    ulong time = 100'000;

    // Where a caret at the offset stands, in the middle of its line.
    QPointF at(uint64_t offset) const {
        const std::optional<QRectF> caret = canvas.caretRect(offset);
        return caret ? caret->center() : QPointF();
    }
    void send(QEvent::Type type, QPointF point, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers) {
        time += 10;
        const QPointF local(point.x(), point.y() - canvas.clipOriginY());
        QMouseEvent event(type, local, canvas.mapToGlobal(local), button, buttons, modifiers);
        event.setTimestamp(time);
        QApplication::sendEvent(&canvas, &event);
    }
    void press(QPointF point, Qt::KeyboardModifiers modifiers = {}) {
        send(QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton, modifiers);
    }
    void release(QPointF point, Qt::KeyboardModifiers modifiers = {}) {
        send(QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    void drag(QPointF point) { send(QEvent::MouseMove, point, Qt::NoButton, Qt::LeftButton, {}); }
    void click(QPointF point, Qt::KeyboardModifiers modifiers = {}) {
        press(point, modifiers);
        release(point, modifiers);
    }
    // Qt's sequence: press, release, double-click event, release.
    void doubleClick(QPointF point) {
        click(point);
        send(QEvent::MouseButtonDblClick, point, Qt::LeftButton, Qt::LeftButton, {});
        release(point);
    }
    void tripleClick(QPointF point) {
        doubleClick(point);
        click(point);
    }
    // Long enough that the next press starts a new click.
    void pause() { time += 10'000; }
};

} // namespace velto::testing
