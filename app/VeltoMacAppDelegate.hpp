#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "app/VeltoAppDelegateServices.hpp"
#include "app/VeltoMacMainMenu.hpp"
#include "app/VeltoMacUntitledDocumentOpener.hpp"
#include "desktop/framework/ActionDispatcher.hpp"
#include "desktop/framework/DocumentController.hpp"
#include "desktop/shell/VeltoCommandLineProtocol.hpp"
#include "desktop/shell/VeltoCommandLineToolController.hpp"

namespace velto {

class VeltoMacDocument;

// The window actions the application answers for the active window.
inline constexpr std::string_view veltoWindowActions[] = {
    "toggleToolbarShown:", "toggleFullScreen:", "performMiniaturize:", "performZoom:"};

// The application's place in the action chain and the fixed order of its
// life: launch, open requests, resigning active and termination.
class VeltoMacAppDelegate : public ActionResponder {
public:
    explicit VeltoMacAppDelegate(VeltoAppDelegateServices services = VeltoAppDelegateServices::standard(),
                                 std::shared_ptr<DocumentInteraction> interaction = DocumentInteraction::standard());

    // Publishes the appearance selection, starts the desktop-integration
    // repair and the update coordinator; once, on the first loop turn.
    void applicationDidFinishLaunching();
    // Asks every open journal to become durable, without waiting.
    void applicationWillResignActive();
    // Flushes every open document's journal, in order, then tells the
    // update coordinator; runs once per process.
    void applicationWillTerminate();

    // A launch's or a later launch's arguments: open requests of the
    // command line when every one is a "velto" URL, else paths and "file:"
    // URLs, relative ones against `workingDirectory`. Nothing to open asks
    // for an untitled document. `activationToken` raises the window it shows.
    void deliverArguments(const std::vector<std::string>& arguments, const std::string& workingDirectory,
                          const std::string& activationToken = {});
    // Open requests of the command line: all parsed and validated before
    // any opens; a refusal is presented and opens nothing.
    void openURLs(const std::vector<std::string>& requests);
    // Opens validated targets in order: an open one comes forward, a missing
    // one becomes a new document bound to its path, an existing one opens.
    std::expected<void, DocumentError> openCommandLineTargets(
        const std::vector<VeltoCommandLineProtocol::Target>& targets);
    void openFileURLs(const std::vector<std::string>& paths);
    // A new untitled document, shown; false when its backing file cannot be made.
    bool openUntitledDocument();

    DocumentController& documentController() { return controller_; }
    const VeltoMacMainMenu& mainMenu() const { return menu_; }

    bool respondsToAction(std::string_view action) const override;
    bool validateAction(QAction& item) override;
    void performAction(std::string_view action, QAction& item) override;

private:
    VeltoAppDelegateServices services_;
    // Before the documents, whose toolbars send through it, so it outlives them.
    ActionDispatcher dispatcher_;
    DocumentController controller_;
    VeltoMacUntitledDocumentOpener untitledOpener_{controller_, [this](Document& document) { present(document); },
                                                   [this] { return makeDocument(); }};
    VeltoCommandLineToolController commandLineTool_;
    VeltoMacMainMenu menu_;
    std::string activationToken_;
    bool terminated_ = false;
    // Context of work put off to a later turn of the loop; goes first.
    QObject deferred_;

    // A document whose chrome changes re-validate the main menu and whose
    // toolbar sends its actions through the menu's dispatcher.
    std::unique_ptr<VeltoMacWindowedDocument> makeDocument();
    void present(Document& document);
    void bringForward(Document& document);
    // The document window a new one cascades from: the active one, else the
    // last visible one; none for the first window.
    QMainWindow* cascadeOrigin(const QMainWindow* window) const;
    void presentError(const std::string& message, const std::string& informativeText = {});
    // A file that could not be opened because it is gone, but whose journals
    // hold edits a crash left: the edits are offered once the launch's window
    // is up, instead of the error. False when there is nothing to offer.
    bool offerRecoveredTextOfMissingFile(const std::string& path);
    void terminate();
    std::vector<QMainWindow*> documentWindows() const;
    void performWindowAction(std::string_view action, QAction& item);
};

} // namespace velto
