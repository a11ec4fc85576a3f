#include "app/VeltoMacAppDelegate.hpp"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QToolBar>

#include <algorithm>

#include "app/VeltoLaunchArguments.hpp"
#include "desktop/feedback/VeltoMacFeedbackController.hpp"
#include "desktop/settings/VeltoMacSettingsController.hpp"
#include "desktop/window/VeltoMacDocumentWindow.hpp"

namespace velto {

VeltoMacAppDelegate::VeltoMacAppDelegate()
    : menu_(dispatcher_, {
                             .showSettings = [] { VeltoMacSettingsController::shared().showSettings(); },
                             .showFeedback = [] { VeltoMacFeedbackController::shared().showFeedback(QApplication::activeWindow()); },
                             .newDocument = [this] { untitledOpener_.newDocument(); },
                             .documentWindows = [this] { return documentWindows(); },
                         }) {
    controller_.setDocumentFactory([] { return std::make_unique<VeltoMacWindowedDocument>(); });
    dispatcher_.setApplicationResponder(this);
}

void VeltoMacAppDelegate::deliverArguments(const std::vector<std::string>& arguments,
                                           const std::string& workingDirectory) {
    const std::vector<std::string> paths = filePathsToOpen(arguments, workingDirectory);
    if (paths.empty()) {
        openUntitledDocument();
        return;
    }
    for (const std::string& path : paths) openFile(path);
}

void VeltoMacAppDelegate::openFile(const std::string& path) {
    controller_.openDocument(path, true, [this](Document* document, std::optional<DocumentError> error) {
        if (document) present(*document);
        if (!error || error->isUserCancelled()) return;
        DocumentAlert alert;
        alert.message = error->sentence;
        alert.informativeText = error->recoverySuggestion;
        alert.sheet = false;
        controller_.interaction()->presentAlert(alert, {});
    });
}

bool VeltoMacAppDelegate::openUntitledDocument() { return untitledOpener_.openUntitledDocument(); }

void VeltoMacAppDelegate::present(Document& document) {
    QMainWindow* window = document.firstWindow();
    if (!window || !window->menuBar()->actions().isEmpty()) return;
    menu_.installIn(*window->menuBar());
    centreDocumentWindow(*window);
}

void VeltoMacAppDelegate::applicationWillTerminate() {
    if (terminated_) return;
    terminated_ = true;
    for (Document* document : controller_.documents())
        if (auto* velto = dynamic_cast<VeltoMacDocument*>(document)) velto->flushEditRecovery();
}

void VeltoMacAppDelegate::terminate() {
    controller_.reviewUnsavedDocuments([this](bool proceed) {
        if (!proceed) return;
        applicationWillTerminate();
        controller_.closeAllDocuments();
        QApplication::quit();
    });
}

std::vector<QMainWindow*> VeltoMacAppDelegate::documentWindows() const {
    std::vector<QMainWindow*> windows;
    for (Document* document : controller_.documents())
        if (QMainWindow* window = document->firstWindow()) windows.push_back(window);
    return windows;
}

namespace {

QMainWindow* activeMainWindow() { return qobject_cast<QMainWindow*>(QApplication::activeWindow()); }

QToolBar* toolbarOf(QMainWindow* window) { return window ? window->findChild<QToolBar*>() : nullptr; }

} // namespace

bool VeltoMacAppDelegate::validateAction(QAction& item) {
    const std::string action = ActionDispatcher::actionName(item);
    if (action == "toggleToolbarShown:") {
        QToolBar* toolbar = toolbarOf(activeMainWindow());
        if (toolbar) item.setText(toolbar->isVisible() ? "Hide Toolbar" : "Show Toolbar");
        return toolbar != nullptr;
    }
    if (action == "toggleFullScreen:") {
        QMainWindow* window = activeMainWindow();
        if (window) item.setText(window->isFullScreen() ? "Exit Full Screen" : "Enter Full Screen");
        return window != nullptr;
    }
    if (action == "performMiniaturize:" || action == "performZoom:") return activeMainWindow() != nullptr;
    if (action == "performClose:") return QApplication::activeWindow() != nullptr;
    if (action == "arrangeInFront:") return !documentWindows().empty();
    return true;
}

void VeltoMacAppDelegate::performWindowAction(std::string_view action, QAction& item) {
    if (action == VeltoMacMainMenu::showWindowAction) {
        if (auto* window = qobject_cast<QWidget*>(item.data().value<QObject*>())) {
            window->showNormal();
            window->raise();
            window->activateWindow();
        }
        return;
    }
    if (action == "arrangeInFront:") {
        QWidget* active = QApplication::activeWindow();
        for (QMainWindow* window : documentWindows()) window->raise();
        if (active) active->raise();
        return;
    }
    QMainWindow* window = activeMainWindow();
    if (!window) return;
    if (action == "toggleToolbarShown:") {
        if (QToolBar* toolbar = toolbarOf(window)) toolbar->setVisible(!toolbar->isVisible());
    } else if (action == "toggleFullScreen:") {
        window->isFullScreen() ? window->showNormal() : window->showFullScreen();
    } else if (action == "performMiniaturize:") {
        window->showMinimized();
    } else if (action == "performZoom:") {
        window->isMaximized() ? window->showNormal() : window->showMaximized();
    }
}

bool VeltoMacAppDelegate::respondsToAction(std::string_view action) const {
    if (std::ranges::find(veltoWindowActions, action) != std::end(veltoWindowActions)) return true;
    return action == VeltoMacMainMenu::showWindowAction || action == "arrangeInFront:" ||
           action == "newDocument:" || action == "openDocument:" || action == "performClose:" ||
           action == "terminate:" || action == "orderFrontStandardAboutPanel:";
}

void VeltoMacAppDelegate::performAction(std::string_view action, QAction& item) {
    if (action == VeltoMacMainMenu::showWindowAction || action == "arrangeInFront:" ||
        std::ranges::find(veltoWindowActions, action) != std::end(veltoWindowActions)) {
        performWindowAction(action, item);
    } else if (action == "newDocument:") {
        openUntitledDocument();
    } else if (action == "openDocument:") {
        const std::size_t before = controller_.documents().size();
        controller_.openDocumentsFromPanel();
        const auto documents = controller_.documents();
        for (std::size_t index = before; index < documents.size(); ++index) present(*documents[index]);
    } else if (action == "performClose:") {
        if (QWidget* window = QApplication::activeWindow()) window->close();
    } else if (action == "terminate:") {
        terminate();
    } else if (action == "orderFrontStandardAboutPanel:") {
        QMessageBox::about(QApplication::activeWindow(), "About Velto",
                           "Velto " + QApplication::applicationVersion());
    }
}

} // namespace velto
