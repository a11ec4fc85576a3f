#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace velto {

// An alert the framework or a document shows. A sheet is window-modal on
// `window` and returns at once; any other alert is application-modal.
struct DocumentAlert {
    QPointer<QWidget> window;
    QMessageBox::Icon icon = QMessageBox::Warning;
    std::string message;
    std::string informativeText;
    // Button titles; the answer is the chosen index.
    std::vector<std::string> buttons{"OK"};
    // The button Return chooses. Never one that overwrites or discards text.
    std::size_t defaultButton = 0;
    // The button Escape and closing the alert choose: the one that changes
    // nothing. When none, the last enabled button.
    std::optional<std::size_t> cancelButton;
    // Indices of buttons shown but not enabled.
    std::set<std::size_t> disabledButtons;
    bool sheet = true;
    // The alert window's title; the application's name when empty.
    std::string title;
};

// Where the framework asks the user: alerts, save and open panels. The
// standard form uses QMessageBox and QFileDialog; tests inject answers.
struct DocumentInteraction {
    // Shows the alert and calls `answer` with the chosen button's index
    // (possibly later, for a sheet). `answer` may be empty.
    std::function<void(const DocumentAlert&, std::function<void(int)> answer)> presentAlert;
    // A window-modal save panel on `window` starting at `suggestedPath`: the
    // chosen path, or none when cancelled. Asks before replacing a file.
    std::function<void(QWidget* window, const std::string& suggestedPath,
                       std::function<void(std::optional<std::string>)> chosen)>
        chooseSaveLocation;
    // The files chosen in an open panel starting in `folder`; empty when
    // cancelled.
    std::function<std::vector<std::string>(const std::string& folder)> chooseFilesToOpen;
    // The folder of the last file chosen in a panel, if any.
    std::optional<std::string> lastFolder;

    // Where a panel starts: the folder of the document's file, else the last
    // folder used, else the home folder.
    std::string startingFolder(const std::optional<std::string>& documentPath) const;

    static std::shared_ptr<DocumentInteraction> standard();
};

// A window-modal save dialog on `window` proposing `suggestedPath`, with one
// file filter; an accessory, when given, is laid into the dialog (which is
// then Qt's own, not the platform's) and owned by it. `chosen` receives the
// path, or none when cancelled.
void runSaveDialog(QWidget* window, const std::string& suggestedPath, const std::string& filter, QWidget* accessory,
                   std::function<void(std::optional<std::string>)> chosen);

// Whether `window` shows a visible window-modal dialog.
bool hasAttachedSheet(const QWidget* window);

} // namespace velto
