#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "editor/theme/VeltoCaretBlinkTimeline.hpp"

class QVariantAnimation;

namespace velto {

// The insertion point: a small translucent child of the canvas at the caret
// rectangle, filled as a pill in `color` and blinked by one endless
// animation of its alpha. Mouse events pass through to the canvas. Its frame
// is kept in canvas (document) coordinates and placed at frame − clip origin.
class VeltoMacCaretOverlayView : public QWidget {
public:
    static constexpr const char* animationName = "VeltoCaretOpacity";

    // The keyframes the blink plays, kept with the animation for inspection.
    struct Keyframes {
        std::vector<double> values;
        std::vector<double> keyTimes;
        bool linear = true;
        int timingFunctions = 4;
    };

    explicit VeltoMacCaretOverlayView(QWidget* canvas);

    QColor color = Qt::transparent;
    std::optional<VeltoCaretBlinkTimeline> timeline;

    const QRectF& frame() const { return frame_; }
    void setFrame(const QRectF& frame, double clipOriginY);
    // Re-places the widget after the clip origin moved.
    void place(double clipOriginY);
    double alpha() const { return alpha_; }
    // Repaints only when the alpha changes.
    void setAlpha(double alpha);

    // Restarts the blink from its full on phase; a degenerate cycle leaves
    // a steady caret.
    void beginBlinking(const VeltoCaretBlinkTimeline& timeline);
    // No animation, hidden, alpha 1, no timeline.
    void hideCaret();
    void removeAnimation();
    // The running blink, or none.
    QVariantAnimation* animation() const;
    const std::optional<Keyframes>& keyframes() const { return keyframes_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF frame_;
    double alpha_ = 1;
    std::optional<Keyframes> keyframes_;
};

// Watches the canvas's top-level window (activation) and its window handle
// (expose and visibility); `changed(true)` when the window became key.
class VeltoMacCaretWindowObserver : public QObject {
public:
    VeltoMacCaretWindowObserver(QWidget* window, std::function<void(bool becameKey)> changed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(bool)> changed_;
};

} // namespace velto
