#pragma once

#include <string>
#include <vector>

#include "app/VeltoMacMainMenu.hpp"
#include "app/VeltoMacUntitledDocumentOpener.hpp"
#include "desktop/framework/ActionDispatcher.hpp"
#include "desktop/framework/DocumentController.hpp"

namespace velto {

class VeltoMacDocument;

// The window actions the application answers for the active window.
inline constexpr std::string_view veltoWindowActions[] = {
    "toggleToolbarShown:", "toggleFullScreen:", "performMiniaturize:", "performZoom:"};

// The application's place in the action chain: opens files and untitled
// documents, closes windows and quits, flushing every journal on the way out.
class VeltoMacAppDelegate : public ActionResponder {
public:
    VeltoMacAppDelegate();

    // Opens the launch arguments: paths and "file:" URLs, relative ones
    // against `workingDirectory`; other URLs are ignored. Nothing left to
    // open asks for an untitled document.
    void deliverArguments(const std::vector<std::string>& arguments, const std::string& workingDirectory);
    // A new untitled document, shown; false when its backing file cannot be made.
    bool openUntitledDocument();
    // Flushes every open document's journal; runs once per process.
    void applicationWillTerminate();

    DocumentController& documentController() { return controller_; }
    const VeltoMacMainMenu& mainMenu() const { return menu_; }

    bool respondsToAction(std::string_view action) const override;
    bool validateAction(QAction& item) override;
    void performAction(std::string_view action, QAction& item) override;

private:
    DocumentController controller_;
    ActionDispatcher dispatcher_;
    VeltoMacUntitledDocumentOpener untitledOpener_{controller_, [this](Document& document) { present(document); }};
    VeltoMacMainMenu menu_;
    bool terminated_ = false;

    void present(Document& document);
    void openFile(const std::string& path);
    void terminate();
    std::vector<QMainWindow*> documentWindows() const;
    void performWindowAction(std::string_view action, QAction& item);
};

} // namespace velto
