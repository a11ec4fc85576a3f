/*
 * Stacks a canvas scroll view, an optional widget along the top and two floating overlays inside
 * one widget. A resize or a change of top widget runs layoutChildren, which fixes the height of
 * the top strip, gives the scroll view the rest and places the overlays against the scroll view's
 * geometry. Whether the badge shows depends on two remembered inputs, the last requested
 * visibility and the last chrome visibility, so either can change without the other being passed
 * again. The badge is dealt with before the toast, because placing the toast depends on whether
 * the badge is visible.
 */
#include "desktop/window/VeltoMacDocumentContent.hpp"

#include <algorithm>

#include "desktop/canvas/CanvasScrollView.hpp"
#include "platform/defaults/UserDefaults.hpp"

namespace velto {

VeltoMacDocumentContent::VeltoMacDocumentContent(QWidget* parent)
    : VeltoMacDocumentContent(UserDefaults::standard(), parent) {}

VeltoMacDocumentContent::VeltoMacDocumentContent(const UserDefaults& defaults, QWidget* parent)
    : QWidget(parent), tokenEstimateOverlay_(new VeltoMacTokenEstimateOverlay),
      updateToast_(new VeltoUpdateToastView),
      chromeVisibility_(VeltoMacChromeVisibility::resolved(false, defaults)) {
    // Owned from the start; added to the view only when installed.
    tokenEstimateOverlay_->setParent(this);
    // Without an explicit hide, Qt would show the child together with its parent.
    tokenEstimateOverlay_->hide();
    updateToast_->setParent(this);
    updateToast_->hide();
}

CanvasScrollView* VeltoMacDocumentContent::scrollView() const {
    // Only direct children are searched, and on every call, so a scroll view added or replaced
    // later is picked up without registration.
    for (QObject* child : children())
        if (auto* scroll = qobject_cast<CanvasScrollView*>(child)) return scroll;
    return nullptr;
}

void VeltoMacDocumentContent::showChrome(QWidget* chrome, int height) {
    // The previous widget stays a child and is only hidden. Passing the current one again just
    // changes its height.
    if (chrome_ && chrome_ != chrome) chrome_->hide();
    chrome_ = chrome;
    topChromeHeight_ = chrome ? std::max(height, 0) : 0;
    if (chrome) {
        if (chrome->parentWidget() != this) chrome->setParent(this);
        // Reparenting hides a widget in Qt, so show has to come after setParent.
        chrome->show();
        chrome->raise();
    }
    layoutChildren();
}

bool VeltoMacDocumentContent::badgeShows(bool requestedVisible, const VeltoMacChromeVisibility& visibility) {
    return requestedVisible && visibility.tokenEstimate && !visibility.documentToolbar;
}

void VeltoMacDocumentContent::installTokenEstimateOverlay() {
    // The flag also gates placeTokenEstimateOverlay, which does nothing until the badge is
    // installed.
    if (badgeInstalled_) return;
    badgeInstalled_ = true;
    tokenEstimateOverlay_->hide();
    tokenEstimateOverlay_->raise();
    placeTokenEstimateOverlay();
}

void VeltoMacDocumentContent::installUpdateToast() {
    if (toastInstalled_) return;
    toastInstalled_ = true;
    updateToast_->hide();
    updateToast_->raise();
    placeUpdateToast();
}

void VeltoMacDocumentContent::updateTokenEstimate(const std::string& text, const VeltoTheme& theme, bool visible) {
    tokenEstimateRequestedVisible_ = visible;
    tokenEstimateOverlay_->update(text, theme);
    tokenEstimateOverlay_->setVisible(badgeShows(visible, chromeVisibility_));
    // Placed after setVisible, because placeUpdateToast reads the badge's visibility.
    placeOverlays();
}

void VeltoMacDocumentContent::applyChromeVisibility(const VeltoMacChromeVisibility& visibility) {
    chromeVisibility_ = visibility;
    tokenEstimateOverlay_->setVisible(badgeShows(tokenEstimateRequestedVisible_, visibility));
    updateToast_->setChromeAllowed(visibility.updateNotices);
    placeUpdateToast();
}

void VeltoMacDocumentContent::showUpdateNotice(const VeltoUpdateLaunchNotice& notice, const VeltoTheme& theme) {
    updateToast_->applyTheme(theme);
    updateToast_->show(notice);
    updateToast_->setChromeAllowed(chromeVisibility_.updateNotices);
    placeUpdateToast();
}

void VeltoMacDocumentContent::applyUpdateToastTheme(const VeltoTheme& theme) { updateToast_->applyTheme(theme); }

std::optional<VeltoMacZenTransitionSurface>
VeltoMacDocumentContent::zenTransitionSurface(const VeltoMacChromeVisibility& from,
                                              const VeltoMacChromeVisibility& to) const {
    if (!tokenEstimateRequestedVisible_) return std::nullopt;
    // With the estimate on, going from a shown to a hidden document toolbar turns badgeShows from
    // false to true, so the badge takes part. With the estimate off on both sides the results are
    // equal and it does not.
    if (badgeShows(true, from) == badgeShows(true, to)) return std::nullopt;
    if (tokenEstimateOverlay_->isHidden()) return std::nullopt;
    return VeltoMacZenTransitionSurface(tokenEstimateOverlay_);
}

void VeltoMacDocumentContent::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

void VeltoMacDocumentContent::layoutChildren() {
    CanvasScrollView* scroll = scrollView();
    if (!scroll) return;
    // At a height of 300 with 40 of chrome, the scroll view gets 260. At a height of 30 the chrome
    // is cut to 30 and the scroll view gets 0.
    const int chromeHeight = std::min(topChromeHeight_, height());
    scroll->setGeometry(0, chromeHeight, width(), std::max(height() - chromeHeight, 0));
    if (chrome_) chrome_->setGeometry(0, 0, width(), chromeHeight);
    placeOverlays();
}

void VeltoMacDocumentContent::placeOverlays() {
    placeTokenEstimateOverlay();
    placeUpdateToast();
}

void VeltoMacDocumentContent::placeTokenEstimateOverlay() {
    CanvasScrollView* scroll = scrollView();
    if (!scroll || !badgeInstalled_) return;
    tokenEstimateOverlay_->place(scroll->geometry(), true);
}

void VeltoMacDocumentContent::placeUpdateToast() {
    CanvasScrollView* scroll = scrollView();
    if (!scroll || !toastInstalled_) return;
    updateToast_->place(scroll->geometry(), tokenEstimateOverlay_->isVisible() ? tokenEstimateOverlay_.data() : nullptr);
}

} // namespace velto
