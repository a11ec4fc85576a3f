// The update coordinator's popovers: the current state anchored at the
// toolbar's pill, and the notes of an installed update at the toast.
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <QToolBar>

#include "desktop/update/VeltoUpdateCoordinator.hpp"
#include "desktop/update/VeltoUpdatePopoverController.hpp"

#ifndef VELTO_HOMEPAGE_URL
#define VELTO_HOMEPAGE_URL "https://velto.invalid/"
#endif

namespace velto {
namespace {

using Kind = VeltoUpdatePresentationKind;

constexpr const char* updateItemIdentifier = "VeltoUpdate";

// The pill of a window that is visible or active and has the document toolbar.
QWidget* updateItemOf(QWidget* window) {
    auto* main = qobject_cast<QMainWindow*>(window);
    if (!main || !(main->isVisible() || main->isActiveWindow())) return nullptr;
    for (QToolBar* toolbar : main->findChildren<QToolBar*>()) {
        for (QAction* action : toolbar->actions()) {
            if (action->objectName() != QLatin1String(updateItemIdentifier)) continue;
            QWidget* widget = toolbar->widgetForAction(action);
            if (widget && widget->isVisibleTo(main)) return widget;
        }
    }
    return nullptr;
}

// The active window's pill, else the first in the windows' order (the
// application's top-level widgets when no order is given).
QWidget* defaultAnchor(const VeltoUpdateCoordinator::WindowList& documentWindows) {
    if (QWidget* anchor = updateItemOf(QApplication::activeWindow())) return anchor;
    const auto windows = documentWindows ? documentWindows() : std::vector<QWidget*>();
    for (QWidget* window : documentWindows ? QList<QWidget*>(windows.begin(), windows.end())
                                           : QApplication::topLevelWidgets())
        if (QWidget* anchor = updateItemOf(window)) return anchor;
    return nullptr;
}

} // namespace

void VeltoUpdateCoordinator::presentUpdate(QObject* sender) {
    const VeltoUpdatePresentation presentation = presentation_;
    if (presentation.kind == Kind::idle || (presentation.kind == Kind::checking && presentation.automatic)) return;
    QWidget* anchor = qobject_cast<QWidget*>(sender);
    if (!anchor) anchor = defaultAnchor(documentWindows_);
    if (!anchor || !anchor->window() || !anchor->isVisible()) return;
    showPopover(presentation, installWhenQuitting_, anchor);
}

void VeltoUpdateCoordinator::presentInstalledNotes(const VeltoUpdateLaunchNotice& notice, QWidget* anchor) {
    VeltoUpdateManifest manifest;
    manifest.schema = 1;
    manifest.build = 1;
    manifest.version = notice.version;
    manifest.minimumSystemVersion = "14.0";
    manifest.url = VELTO_HOMEPAGE_URL;
    manifest.signature = std::string(86, 'A') + "==";
    manifest.size = 1;
    manifest.uncompressedSize = 1;
    manifest.notes = notice.notes.empty() ? notice.firstNoteLine : notice.notes;
    if (!anchor) return;
    showPopover({Kind::installed, std::move(manifest), "Installed", 0, false}, false, anchor);
}

void VeltoUpdateCoordinator::showPopover(const VeltoUpdatePresentation& presentation, bool installWhenQuitting,
                                         QWidget* anchor) {
    if (shownPopover_) shownPopover_->close();
    auto* popover = new VeltoUpdatePopoverController(presentation, installWhenQuitting, this, &defaults_, anchor->window());
    popover->setWindowFlags(Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    // Below the anchor, or above it when the screen has no room below.
    const QPoint below = anchor->mapToGlobal(QPoint(anchor->width() / 2 - popover->width() / 2, anchor->height()));
    QPoint origin = below;
    if (const QScreen* screen = anchor->screen()) {
        const QRect available = screen->availableGeometry();
        if (below.y() + popover->height() > available.bottom() + 1)
            origin.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - popover->height());
        origin.setX(std::clamp(origin.x(), available.left(), std::max(available.left(), available.right() + 1 - popover->width())));
    }
    popover->move(origin);
    popover->show();
    shownPopover_ = popover;
}

} // namespace velto
