#pragma once

#include <optional>
#include <string>

#include <QPointer>
#include <QWidget>

#include "desktop/canvas/chrome/VeltoMacChromeVisibility.hpp"
#include "desktop/canvas/chrome/VeltoMacTokenEstimateOverlay.hpp"
#include "desktop/canvas/zen/VeltoMacZenTransition.hpp"
#include "desktop/update/VeltoUpdatePresentation.hpp"
#include "desktop/update/VeltoUpdateToastView.hpp"
#include "desktop/canvas/chrome/VeltoMacTopChromeHost.hpp"

namespace velto {

class CanvasScrollView;
class UserDefaults;
struct VeltoTheme;

// The content view of a document window: the canvas's scroll view filling
// it below an optional chrome view pinned to the top edge (the find bar),
// with the token badge and the update toast floating above.
class VeltoMacDocumentContent : public QWidget, public VeltoMacTopChromeHost {
public:
    explicit VeltoMacDocumentContent(QWidget* parent = nullptr);
    VeltoMacDocumentContent(const UserDefaults& defaults, QWidget* parent);

    // The first child that is a canvas scroll view, if any.
    CanvasScrollView* scrollView() const;
    int topChromeHeight() const { return topChromeHeight_; }
    // Lays the view out with `chrome` across the top, `height` tall; none
    // gives the scroll view the whole height.
    void showChrome(QWidget* chrome, int height) override;

    // Add the overlays once, hidden, above every other child.
    void installTokenEstimateOverlay();
    void installUpdateToast();
    // New badge text and theme, and whether the canvas's mode allows the badge.
    void updateTokenEstimate(const std::string& text, const VeltoTheme& theme, bool visible);
    void applyChromeVisibility(const VeltoMacChromeVisibility& visibility);
    void showUpdateNotice(const VeltoUpdateLaunchNotice& notice, const VeltoTheme& theme);
    void applyUpdateToastTheme(const VeltoTheme& theme);
    // The badge, when a change between the two visibilities shows or hides it
    // and it is shown now.
    std::optional<VeltoMacZenTransitionSurface> zenTransitionSurface(const VeltoMacChromeVisibility& from,
                                                                     const VeltoMacChromeVisibility& to) const;

    // The badge shows when the mode allows it, the token estimate is on and
    // the document toolbar, which shows the estimate itself, is hidden.
    static bool badgeShows(bool requestedVisible, const VeltoMacChromeVisibility& visibility);

    VeltoMacTokenEstimateOverlay& tokenEstimateOverlay() const { return *tokenEstimateOverlay_; }
    VeltoUpdateToastView& updateToast() const { return *updateToast_; }
    bool tokenEstimateRequestedVisible() const { return tokenEstimateRequestedVisible_; }
    const VeltoMacChromeVisibility& chromeVisibility() const { return chromeVisibility_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int topChromeHeight_ = 0;
    QPointer<QWidget> chrome_;
    QPointer<VeltoMacTokenEstimateOverlay> tokenEstimateOverlay_;
    QPointer<VeltoUpdateToastView> updateToast_;
    bool badgeInstalled_ = false;
    bool toastInstalled_ = false;
    bool tokenEstimateRequestedVisible_ = false;
    VeltoMacChromeVisibility chromeVisibility_;

    void layoutChildren();
    void placeOverlays();
    void placeTokenEstimateOverlay();
    void placeUpdateToast();
};

} // namespace velto
