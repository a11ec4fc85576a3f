/*
 * Turns launches, menu actions and the end of the process into work on the document controller.
 * Delivered arguments become either validated command line targets or file paths, and documents
 * opened from them go through `present`, which gives a new window its menu and place before
 * bringing it forward. Menu actions arrive by name through the dispatcher, which first asks
 * whether the delegate answers them. Termination passes through one guarded function, however it
 * was started.
 */
#include "app/VeltoMacAppDelegate.hpp"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

#include "app/VeltoAboutPanel.hpp"
#include "app/VeltoLaunchArguments.hpp"
#include "desktop/canvas/chrome/VeltoMacOutlineMenu.hpp"
#include "desktop/canvas/textchecking/VeltoMacSubstitutionsPanel.hpp"
#include "desktop/document/VeltoMacDocument.hpp"
#include "desktop/document/VeltoRecoveredTextOffer.hpp"
#include "desktop/feedback/VeltoMacFeedbackController.hpp"
#include "desktop/settings/VeltoMacSettingsController.hpp"
#include "desktop/update/VeltoUpdateCoordinator.hpp"
#include "desktop/window/VeltoMacDocumentWindow.hpp"

namespace velto {

// The menu and tool callbacks capture `this` while members are still being built, so they may only
// be called once construction is done. The services and the interaction are parameters, so another
// set can stand in for the standard ones.
VeltoMacAppDelegate::VeltoMacAppDelegate(VeltoAppDelegateServices services,
                                         std::shared_ptr<DocumentInteraction> interaction)
    : services_(std::move(services)), controller_(interaction),
      commandLineTool_([this](const DocumentError& error) { presentError(error.sentence, error.recoverySuggestion); }),
      menu_(dispatcher_, {
                             .showSettings = [] { VeltoMacSettingsController::shared().showSettings(); },
                             .showFeedback = [] { VeltoMacFeedbackController::shared().showFeedback(QApplication::activeWindow()); },
                             .newDocument = [this] { untitledOpener_.newDocument(); },
                             .showCommandLineTool = [this] { commandLineTool_.showCommandLineTool(); },
                             .commandLineToolAvailable = [this] { return commandLineTool_.isAvailable(); },
                             .documentWindows = [this] { return documentWindows(); },
                             .checkForUpdates = [] { VeltoUpdateCoordinator::shared().checkForUpdates(); },
                         }) {
    // Documents the controller makes itself come from the same `makeDocument` as those made here,
    // so they share the menu updates and the dispatcher.
    controller_.setDocumentFactory([this] { return makeDocument(); });
    dispatcher_.setApplicationResponder(this);
    VeltoMacSubstitutionsPanel::setPresenter(
        [] { VeltoMacSettingsController::shared().showSettings(VeltoMacSettingsController::Tab::editing); });
    VeltoMacOutlineMenu::shared().setEditPathSource([]() -> std::shared_ptr<EditorEditPath> {
        // Looked up at every call, so the outline menu follows the current document; it gets null
        // when there is none or it is of another kind.
        const auto* document = dynamic_cast<const VeltoMacDocument*>(DocumentController::currentDocument());
        return document != nullptr ? document->editPath() : nullptr;
    });
}

// Each service is optional and an empty one is skipped. The update hooks are connected before the
// updates start, so the coordinator already has its review, terminate and window list when it
// begins work.
void VeltoMacAppDelegate::applicationDidFinishLaunching() {
    if (services_.publishAppearanceSelection) services_.publishAppearanceSelection();
    if (services_.repairDesktopIntegration) services_.repairDesktopIntegration();
    if (services_.connectUpdates)
        services_.connectUpdates(
            [this](const std::string& title, std::function<void(bool)> done) {
                controller_.reviewUnsavedDocuments(std::move(done), title);
            },
            [this] { terminate(); },
            [this] {
                const std::vector<QMainWindow*> windows = documentWindows();
                // A vector of `QMainWindow*` does not convert to one of `QWidget*`, so the
                // pointers are copied across in the same order.
                return std::vector<QWidget*>(windows.begin(), windows.end());
            });
    if (services_.startUpdates) services_.startUpdates();
}

void VeltoMacAppDelegate::applicationWillResignActive() {
    for (Document* document : controller_.documents())
        if (auto* velto = dynamic_cast<VeltoMacDocument*>(document); velto && services_.requestJournalFlush)
            services_.requestJournalFlush(*velto);
}

// Reached from `terminate`, from `aboutToQuit` and from the termination signals. An ordinary Quit
// gets here twice, first from `terminate` and then when the application quits, and the second call
// returns at once.
void VeltoMacAppDelegate::applicationWillTerminate() {
    if (terminated_) return;
    // Set before the work, so a call arriving during the flush does not start it again.
    terminated_ = true;
    for (Document* document : controller_.documents())
        if (auto* velto = dynamic_cast<VeltoMacDocument*>(document); velto && services_.flushJournal)
            services_.flushJournal(*velto);
    // Comes after the journals, so the edits have been flushed before the update coordinator acts
    // on the ending process.
    if (services_.updatesWillTerminate) services_.updatesWillTerminate();
}

void VeltoMacAppDelegate::deliverArguments(const std::vector<std::string>& arguments,
                                           const std::string& workingDirectory, const std::string& activationToken) {
    // Kept until a window is brought forward. Each delivery replaces the token of the one before,
    // also with an empty one.
    activationToken_ = activationToken;
    if (isCommandLineBatch(arguments)) return openURLs(arguments);
    const std::vector<std::string> paths = filePathsToOpen(arguments, workingDirectory);
    // Arguments that were all ignored count as none: without a window the
    // application would run on unseen.
    if (paths.empty()) {
        openUntitledDocument();
        return;
    }
    openFileURLs(paths);
    // A launch whose files were all refused still shows a window.
    if (controller_.documents().empty()) openUntitledDocument();
}

// Parsing stops at the first request that fails and presents that error alone. With three requests
// and a bad second one, the first is parsed but not opened.
void VeltoMacAppDelegate::openURLs(const std::vector<std::string>& requests) {
    namespace Protocol = VeltoCommandLineProtocol;
    std::vector<Protocol::Target> targets;
    for (const std::string& request : requests) {
        Protocol::Result<Protocol::Target> target = Protocol::target(request);
        if (!target) return presentError(target.error().description());
        targets.push_back(std::move(*target));
    }
    Protocol::Result<std::vector<Protocol::Target>> validated = Protocol::validate(targets);
    if (!validated) return presentError(validated.error().description());
    if (auto opened = openCommandLineTargets(*validated); !opened)
        presentError(opened.error().sentence, opened.error().recoverySuggestion);
}

// Stops at the first missing target whose path cannot be bound and returns that error; targets
// handled before it stay open. Failures of existing files do not come back here, since
// `openFileURLs` presents them itself.
std::expected<void, DocumentError> VeltoMacAppDelegate::openCommandLineTargets(
    const std::vector<VeltoCommandLineProtocol::Target>& targets) {
    for (const VeltoCommandLineProtocol::Target& target : targets) {
        if (Document* open = controller_.documentFor(target.url)) {
            open->showWindows();
            bringForward(*open);
        } else if (target.state == VeltoCommandLineProtocol::TargetState::missing) {
            auto document = makeDocument();
            // This document is made here and not by the controller, so it is given the
            // controller's interaction before it can need to ask the user something.
            document->setInteraction(controller_.interaction());
            // Bound before it is added, so a refusal discards the document and leaves the
            // controller's list as it was.
            if (auto bound = document->attachPromisedFile(target.url); !bound) return std::unexpected(bound.error());
            Document* added = controller_.addDocument(std::move(document));
            // The window must exist before `present`, which returns without doing anything for a
            // document that has none.
            added->makeWindowControllers();
            present(*added);
            added->showWindows();
        } else {
            openFileURLs({target.url});
        }
    }
    return {};
}

void VeltoMacAppDelegate::openFileURLs(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        // `path` is captured by value, so the callback does not depend on the loop variable.
        controller_.openDocument(path, true, [this, path](Document* document, std::optional<DocumentError> error) {
            if (document) present(*document);
            // The order matters: the offer has an effect of its own and is tried only for a real
            // error that is not a cancellation. When it finds recovered text, the error is not
            // shown.
            if (!error || error->isUserCancelled() || offerRecoveredTextOfMissingFile(path)) return;
            presentError(error->sentence, error->recoverySuggestion);
        });
    }
}

bool VeltoMacAppDelegate::openUntitledDocument() { return untitledOpener_.openUntitledDocument(); }

// The texts are looked up at once, because the answer decides whether the caller shows its error;
// only the offer itself waits.
bool VeltoMacAppDelegate::offerRecoveredTextOfMissingFile(const std::string& path) {
    std::vector<VeltoRecoveryBaseCopy::RecoveredText> texts = VeltoRecoveredTextOffer::ofMissingFile(path);
    if (texts.empty()) return false;
    // The zero delay lets `deliverArguments` finish first, including the untitled window it may
    // open. `deferred_` is the context, so destroying the delegate drops a pending offer and
    // `this` stays valid inside it. The lambda is mutable so that the texts can be moved out.
    QTimer::singleShot(0, &deferred_, [this, path, texts = std::move(texts)]() mutable {
        const auto failed = [this](const DocumentError& error) {
            presentError("The recovered text could not be saved.", error.sentence);
        };
        VeltoRecoveredTextOffer::offerForMissingFile(controller_.interaction(), cascadeOrigin(nullptr), path,
                                                     std::move(texts), failed);
    });
    return true;
}

void VeltoMacAppDelegate::presentError(const std::string& message, const std::string& informativeText) {
    DocumentAlert alert;
    alert.message = message;
    alert.informativeText = informativeText;
    // Not tied to a document window, since an error may come when none is open.
    alert.sheet = false;
    controller_.interaction()->presentAlert(alert, {});
}

// The environment keeps `this` and a pointer to the dispatcher, so a document must not outlive the
// delegate. Member order sees to that for documents the controller owns.
std::unique_ptr<VeltoMacWindowedDocument> VeltoMacAppDelegate::makeDocument() {
    VeltoMacDocumentEnvironment environment = VeltoMacDocumentEnvironment::standard();
    environment.updateMainMenu = [this] { menu_.update(); };
    environment.dispatcher = &dispatcher_;
    return std::make_unique<VeltoMacWindowedDocument>(std::move(environment));
}

// Can be called again for the same document: the menu bar is empty only before the first call, so
// later calls leave the window where the user put it and just bring it forward.
void VeltoMacAppDelegate::present(Document& document) {
    QMainWindow* window = document.firstWindow();
    if (!window) return;
    if (window->menuBar()->actions().isEmpty()) {
        menu_.installIn(*window->menuBar());
        centreDocumentWindow(*window);
        // Runs after centring, so a window with another to cascade from is moved, while the first
        // one stays centred.
        if (QMainWindow* previous = cascadeOrigin(window)) cascadeDocumentWindow(*window, *previous);
    }
    bringForward(document);
}

QMainWindow* VeltoMacAppDelegate::cascadeOrigin(const QMainWindow* window) const {
    const std::vector<QMainWindow*> windows = documentWindows();
    auto* active = qobject_cast<QMainWindow*>(QApplication::activeWindow());
    // An active window that is not a document's, such as a dialog or the new window itself, does
    // not count.
    if (active && active != window && std::ranges::find(windows, active) != windows.end()) return active;
    // Searches from the end. With windows A, B and C, where C is hidden and none is active, the
    // answer is B.
    for (auto each = windows.rbegin(); each != windows.rend(); ++each)
        if (*each != window && (*each)->isVisible()) return *each;
    return nullptr;
}

void VeltoMacAppDelegate::bringForward(Document& document) {
    QMainWindow* window = document.firstWindow();
    if (!window) return;
    // The Wayland plugin reads the desktop's token from the environment
    // when the window asks to be activated, and clears it.
    if (!activationToken_.empty()) qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(activationToken_));
    // Used once: when a delivery opens two files, the first window brought forward takes the token
    // and the second goes without.
    activationToken_.clear();
    window->raise();
    window->activateWindow();
}

// Nothing happens until the review answers, and a refusal leaves the application running. The
// journals are flushed while the controller still holds the documents, then the documents are
// closed, and quitting comes last.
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
    // Keeps the controller's order and skips documents without a window, so the result can be
    // shorter than the document list.
    for (Document* document : controller_.documents())
        if (QMainWindow* window = document->firstWindow()) windows.push_back(window);
    return windows;
}

namespace {

// Null when the active window is a dialog, or when the application has no active window.
QMainWindow* activeMainWindow() { return qobject_cast<QMainWindow*>(QApplication::activeWindow()); }

QToolBar* toolbarOf(QMainWindow* window) { return window ? window->findChild<QToolBar*>() : nullptr; }

} // namespace

// The answer says whether the item can be used now; for the toolbar and full screen items the text
// is also set to what the next click will do. Names not listed here are accepted.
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
    // Closing accepts any active window, dialogs included, while the actions above need a main
    // window.
    if (action == "performClose:") return QApplication::activeWindow() != nullptr;
    if (action == "arrangeInFront:") return !documentWindows().empty();
    return true;
}

void VeltoMacAppDelegate::performWindowAction(std::string_view action, QAction& item) {
    if (action == VeltoMacMainMenu::showWindowAction) {
        // The menu item carries its window as a `QObject*` in its data; an item without one does
        // nothing.
        if (auto* window = qobject_cast<QWidget*>(item.data().value<QObject*>())) {
            window->showNormal();
            window->raise();
            window->activateWindow();
        }
        return;
    }
    if (action == "arrangeInFront:") {
        QWidget* active = QApplication::activeWindow();
        // Raising in document order leaves the last one on top, so the window that was active is
        // raised again afterwards.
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

// The names here must match the branches of `performAction`: one listed here without a branch
// there would be claimed and then do nothing.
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
        // The count taken before the panel marks where the new documents begin, which relies on
        // the controller adding them at the end. With two open and three chosen, indexes 2 to 4
        // are presented; a cancelled panel adds none and the loop does not run.
        const std::size_t before = controller_.documents().size();
        controller_.openDocumentsFromPanel();
        const auto documents = controller_.documents();
        for (std::size_t index = before; index < documents.size(); ++index) present(*documents[index]);
    } else if (action == "performClose:") {
        // Sends an ordinary close request, which the window can still refuse.
        if (QWidget* window = QApplication::activeWindow()) window->close();
    } else if (action == "terminate:") {
        terminate();
    } else if (action == "orderFrontStandardAboutPanel:") {
        VeltoAboutPanel::show(QApplication::activeWindow());
    }
}

} // namespace velto
