#include "app/VeltoMacAppDelegate.hpp"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>

#include "app/VeltoLaunchArguments.hpp"
#include "desktop/window/VeltoMacDocumentWindow.hpp"

namespace velto {

VeltoMacAppDelegate::VeltoMacAppDelegate() {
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

bool VeltoMacAppDelegate::openUntitledDocument() {
    auto document = std::make_unique<VeltoMacWindowedDocument>();
    document->setInteraction(controller_.interaction());
    if (!document->attachUntitled()) return false;
    Document* added = controller_.addDocument(std::move(document));
    added->makeWindowControllers();
    present(*added);
    added->showWindows();
    return true;
}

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

bool VeltoMacAppDelegate::respondsToAction(std::string_view action) const {
    return action == "newDocument:" || action == "openDocument:" || action == "performClose:" ||
           action == "terminate:" || action == "orderFrontStandardAboutPanel:";
}

void VeltoMacAppDelegate::performAction(std::string_view action, QAction&) {
    if (action == "newDocument:") {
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
