/*
 * Shows and hides the bars around a document, switches its zen mode and answers its menu and
 * toolbar actions. Toggling flips the mode flag at once and hands the transition two callbacks:
 * one collects the surfaces to animate, the other applies the new visibility. Applying is the one
 * step here that stores the visibility, and a refresh calls it directly, without a transition.
 * Action handling matches names, including their final colon, and falls back to the base class.
 */
#include <algorithm>
#include <array>

#include <QLayout>
#include <QMainWindow>

#include "desktop/canvas/CanvasScrollView.hpp"
#include "desktop/document/VeltoMacDocument.hpp"
#include "desktop/framework/ActionDispatcher.hpp"
#include "desktop/window/VeltoMacDocumentContent.hpp"

namespace velto {

namespace {

// The actions the document answers beyond the framework's saves.
constexpr std::array<std::string_view, 9> documentActions{
    "toggleZenMode:", "toggleFollowLiveEdits:", "loadRemoteImages:", "printDocument:", "runPageLayout:",
    "shareDocument:", "exportPDF:",            "exportHTML:",        "showOutline:"};

// Gives null for a null window and for a central widget of another type, so callers test the
// result.
VeltoMacDocumentContent* contentOf(QMainWindow* window) {
    return window ? dynamic_cast<VeltoMacDocumentContent*>(window->centralWidget()) : nullptr;
}

} // namespace

void VeltoMacDocument::applyChromeVisibility(const VeltoMacChromeVisibility& visibility) {
    std::optional<VeltoMacCanvasView::ScreenAnchor> anchor;
    // Taken before any bar changes, because the same position is restored at the end once the new
    // layout is in place.
    if (canvas_) anchor = canvas_->viewportAnchor();
    QMainWindow* window = firstWindow();
    std::optional<QRect> frame;
    // Compares with the stored visibility, so it must run before the assignment below. The
    // geometry is kept only when the toolbar actually changes.
    if (window && visibility.documentToolbar != chromeVisibility_.documentToolbar) frame = window->geometry();
    chromeVisibility_ = visibility;
    toolbarController_->setZenMode(isZenMode_);
    toolbarController_->applyChromeVisibility(visibility);
    // Emptying or refilling the toolbar moves neither the window nor its edges.
    if (frame && window->geometry() != *frame) window->setGeometry(*frame);
    if (canvas_) canvas_->applyChromeVisibility(visibility);
    VeltoMacDocumentContent* content = contentOf(window);
    if (content) content->applyChromeVisibility(visibility);
    // Forces the pending layout now; otherwise the scroll position would be restored against the
    // old sizes.
    if (window && window->layout()) window->layout()->activate();
    if (content && content->scrollView()) content->scrollView()->layoutSubtreeIfNeeded();
    if (anchor && canvas_) canvas_->restoreViewportAnchor(anchor->offset, anchor->y);
}

void VeltoMacDocument::refreshChromeVisibility() {
    // The running transition is settled first, so the visibility worked out from the current mode
    // and defaults is applied last.
    zenTransition_->cancelAndSettle();
    applyChromeVisibility(VeltoMacChromeVisibility::resolved(isZenMode_, defaults()));
}

void VeltoMacDocument::toggleZenMode() {
    // Copied because `chromeVisibility_` keeps the old value until the second callback applies the
    // new one, while `isZenMode_` changes immediately.
    const VeltoMacChromeVisibility old = chromeVisibility_;
    isZenMode_ = !isZenMode_;
    if (isZenMode_ && canvas_ && canvas_->findIsShowing()) canvas_->hideFindBar();
    const VeltoMacChromeVisibility next = VeltoMacChromeVisibility::resolved(isZenMode_, defaults());
    // The window is passed on only when the toolbar's visibility differs between the two states;
    // otherwise the transition gets null.
    QWidget* windowChrome = old.documentToolbar != next.documentToolbar ? firstWindow() : nullptr;
    // Becomes null when the document is destroyed, so each callback tests it before touching a
    // member.
    const QPointer<VeltoMacDocument> self(this);
    zenTransition_->perform(
        isZenMode_ ? VeltoMacZenTransition::Direction::entering : VeltoMacZenTransition::Direction::leaving,
        [self, old, next] {
            if (!self) return VeltoMacZenTransitionSurfaces{};
            VeltoMacZenTransitionSurfaces surfaces =
                self->canvas_ ? self->canvas_->zenTransitionSurfaces(old, next) : VeltoMacZenTransitionSurfaces{};
            // Looked up when the callback runs rather than captured, so it follows the window's
            // current content.
            if (VeltoMacDocumentContent* content = contentOf(self->firstWindow())) {
                if (auto badge = content->zenTransitionSurface(old, next)) surfaces.edge = *badge;
            }
            return surfaces;
        },
        windowChrome,
        [self, next] {
            if (self) self->applyChromeVisibility(next);
        });
    // Runs after the flag has changed, which is what the zen item's check mark is read from.
    if (environment_.updateMainMenu) environment_.updateMainMenu();
}

void VeltoMacDocument::loadRemoteImages() {
    if (canvas_) canvas_->loadRemoteImagesForDocument();
}

bool VeltoMacDocument::respondsToAction(std::string_view action) const {
    return std::find(documentActions.begin(), documentActions.end(), action) != documentActions.end() ||
           Document::respondsToAction(action);
}

// Keep these branches in step with `documentActions`: a name listed there without a branch here
// would be announced as answered but passed to the base class.
void VeltoMacDocument::performAction(std::string_view action, QAction& item) {
    if (action == "toggleZenMode:") return toggleZenMode();
    if (action == "toggleFollowLiveEdits:") return toggleFollowLiveEdits();
    if (action == "loadRemoteImages:") return loadRemoteImages();
    if (action == "printDocument:") return printDocument();
    if (action == "runPageLayout:") return runPageLayout();
    if (action == "shareDocument:") return shareDocument();
    if (action == "exportPDF:") return exportPDF();
    if (action == "exportHTML:") return exportHTML();
    if (action == "showOutline:") return showOutline();
    Document::performAction(action, item);
}

// Returns whether the item is enabled and, on the way, sets its check mark.
bool VeltoMacDocument::validateUserInterfaceItem(QAction& item) {
    const std::string action = ActionDispatcher::actionName(item);
    // Check marks belong to menu items, which are checkable; toolbar items are not.
    const auto check = [&item](bool on) {
        if (item.isCheckable()) item.setChecked(on);
    };
    if (action == "toggleZenMode:") {
        check(isZenMode_);
        return firstWindow() != nullptr;
    }
    if (action == "toggleFollowLiveEdits:") {
        check(followsLiveEdits_);
        // Following from a baseline still being copied can already be turned off.
        return documentPath() && (liveEditBaseline_ || followsLiveEdits_) && savedExternalDiskState_ &&
               !protectedSaveInProgress_ &&
               (followsLiveEdits_ || liveEditTracker_.isAvailable());
    }
    if (action == "loadRemoteImages:") {
        // Once the images are authorized the item is checked and disabled, so it cannot be used to
        // take the permission back.
        const bool authorized = canvas_ && canvas_->remoteImagesAreAuthorized();
        check(authorized);
        return canvas_ && !authorized;
    }
    if (action == "printDocument:" || action == "runPageLayout:") return editPath_ && firstWindow();
    // Needs both the output service's support and the base class's consent. Names without a rule
    // of their own, such as "showOutline:", are left to the base class alone.
    if (action == "exportPDF:") return outputServices_.exportsPDF && Document::validateUserInterfaceItem(item);
    return Document::validateUserInterfaceItem(item);
}

} // namespace velto
