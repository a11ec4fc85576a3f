#pragma once

#include <memory>

#include <QPointer>
#include <QRectF>
#include <QWidget>

class QMainWindow;

namespace velto {

class VeltoMacZenAnimationStep;

// The painted part of a chrome cover: a rounded rectangle in the window's
// background colour that lets every click through to the toolbar beneath.
class VeltoMacZenChromeCoverView : public QWidget {
    Q_OBJECT

public:
    VeltoMacZenChromeCoverView(double cornerRadius, QWidget* parent);
    double cornerRadius() const { return cornerRadius_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double cornerRadius_;
};

// Covers the toolbar's row of a main window while a zen transition hides the
// toolbar or brings it back, so its items are never seen jumping. Frames
// are in window coordinates; the window buttons and title are drawn by the
// window manager outside the window, so the whole row is covered. Every
// operation does nothing once the window is gone.
class VeltoMacZenChromeCover {
public:
    // None for a window 2 points wide or narrower, and, when starting full,
    // for a window without a toolbar row. Collapsed, it starts as a 1-point
    // strip; full, over the whole row; transparent either way.
    static std::unique_ptr<VeltoMacZenChromeCover> make(QMainWindow* window, bool startsCollapsed);
    ~VeltoMacZenChromeCover();
    VeltoMacZenChromeCover(const VeltoMacZenChromeCover&) = delete;
    VeltoMacZenChromeCover& operator=(const VeltoMacZenChromeCover&) = delete;

    // The central widget's top less an in-window menu bar's height, at least 1.
    static double topChromeHeight(const QMainWindow& window);
    // The bottom of an in-window menu bar; 0 without one.
    static double menuBarBottom(const QMainWindow& window);

    void fadeIn(VeltoMacZenAnimationStep& step);
    void fadeOut(VeltoMacZenAnimationStep& step);
    // To a 1-point strip `height` tall and transparent.
    void collapse(double toChromeHeight, VeltoMacZenAnimationStep& step);
    // Over the whole row, grown by a positive delta, and opaque.
    void expand(double byHeightDelta, VeltoMacZenAnimationStep& step);
    void remove();

    double survivorWidth() const { return 0; }
    double initialHeight() const { return initialHeight_; }
    double topInset() const { return 1; }
    QWidget* view() const { return view_; }

private:
    VeltoMacZenChromeCover(QMainWindow* window, double initialHeight, bool startsCollapsed);
    QRectF frame(double width, double height) const;

    QPointer<QMainWindow> window_;
    QPointer<VeltoMacZenChromeCoverView> view_;
    double initialHeight_;
};

} // namespace velto
