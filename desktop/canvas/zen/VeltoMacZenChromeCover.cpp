/*
 * Paints a rounded patch over the toolbar row and adds its fades and geometry changes to a
 * transition's steps. Frames follow the window's current layout: the row begins under an in-window
 * menu bar and ends at the central widget. The window and the view, its child, are held by guarded
 * pointers, so either may be destroyed first. The height measured at creation is the base for
 * later growth.
 */
#include "desktop/canvas/zen/VeltoMacZenChromeCover.hpp"

#include <algorithm>

#include <QGraphicsOpacityEffect>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>

#include "desktop/canvas/zen/VeltoMacZenAccessible.hpp"
#include "desktop/canvas/zen/VeltoMacZenAnimationStep.hpp"

namespace velto {

namespace {

// A native or hidden bar takes no room in the window and counts as absent.
const QMenuBar* inWindowMenuBar(const QMainWindow& window) {
    const auto* bar = qobject_cast<const QMenuBar*>(window.menuWidget());
    return bar && !bar->isNativeMenuBar() && !bar->isHidden() ? bar : nullptr;
}

} // namespace

VeltoMacZenChromeCoverView::VeltoMacZenChromeCoverView(double cornerRadius, QWidget* parent)
    : QWidget(parent), cornerRadius_(cornerRadius) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    VeltoMacZenAccessible::installFactory();
    VeltoMacZenAccessible::setHidden(this, true);
}

void VeltoMacZenChromeCoverView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
}

double VeltoMacZenChromeCover::menuBarBottom(const QMainWindow& window) {
    const QMenuBar* bar = inWindowMenuBar(window);
    // QRect's bottom is the last row inside, so a bar at 0 that is 24 high gives 23 + 1 = 24.
    return bar ? bar->geometry().bottom() + 1 : 0;
}

double VeltoMacZenChromeCover::topChromeHeight(const QMainWindow& window) {
    const QWidget* central = window.centralWidget();
    // A central widget at 64 under a 24-high menu bar gives 40. Without a central widget the floor
    // of 1 results, which make() takes as no row.
    double top = central ? central->geometry().top() : 0;
    if (const QMenuBar* bar = inWindowMenuBar(window)) top -= bar->height();
    return std::max(top, 1.0);
}

std::unique_ptr<VeltoMacZenChromeCover> VeltoMacZenChromeCover::make(QMainWindow* window, bool startsCollapsed) {
    if (!window || window->width() <= 2) return nullptr;
    const double height = topChromeHeight(*window);
    if (!startsCollapsed && height <= 1) return nullptr;
    return std::unique_ptr<VeltoMacZenChromeCover>(new VeltoMacZenChromeCover(window, height, startsCollapsed));
}

VeltoMacZenChromeCover::VeltoMacZenChromeCover(QMainWindow* window, double initialHeight, bool startsCollapsed)
    : window_(window), initialHeight_(initialHeight) {
    view_ = new VeltoMacZenChromeCoverView(std::min(initialHeight / 2, 10.0), window);
    // Transparent before show(), so the cover does not flash.
    VeltoMacZenAnimationStep::opacityEffect(view_)->setOpacity(0);
    const double width = startsCollapsed ? 1 : std::max(window->width() - survivorWidth(), 1.0);
    view_->setGeometry(frame(width, initialHeight).toRect());
    view_->show();
    view_->raise();
}

VeltoMacZenChromeCover::~VeltoMacZenChromeCover() { remove(); }

// Needs a live window. The top inset is taken off the height again: a row of 40 below a bar ending
// at 24 gives y 25 and height 39, ending at 64 where the central widget starts.
QRectF VeltoMacZenChromeCover::frame(double width, double height) const {
    return {survivorWidth(), menuBarBottom(*window_) + topInset(), width, std::max(height - 1, 1.0)};
}

void VeltoMacZenChromeCover::fadeIn(VeltoMacZenAnimationStep& step) {
    if (window_ && view_) step.fade(view_, 1);
}

void VeltoMacZenChromeCover::fadeOut(VeltoMacZenAnimationStep& step) {
    if (window_ && view_) step.fade(view_, 0);
}

void VeltoMacZenChromeCover::collapse(double toChromeHeight, VeltoMacZenAnimationStep& step) {
    if (!window_ || !view_) return;
    step.animate(view_, "geometry", frame(1, std::max(toChromeHeight, 1.0)).toRect());
    step.fade(view_, 0);
}

void VeltoMacZenChromeCover::expand(double byHeightDelta, VeltoMacZenAnimationStep& step) {
    if (!window_ || !view_) return;
    // For a row that shrank from 40 to 10, a starting height of 10 and a delta of 30 cover the
    // full 40 again.
    const double height = std::max(initialHeight_ + std::max(byHeightDelta, 0.0), 1.0);
    step.animate(view_, "geometry", frame(std::max(window_->width() - survivorWidth(), 1.0), height).toRect());
    step.fade(view_, 1);
}

void VeltoMacZenChromeCover::remove() {
    // Deleting clears the guarded pointer, so the destructor may call this again.
    if (view_) delete view_.data();
}

} // namespace velto
