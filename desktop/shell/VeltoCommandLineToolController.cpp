/*
 * Finds the bundled command-line helper, vets it, and offers shell commands that install or remove
 * it. The standard locate function returns a path only after trustedHelper has checked the file
 * and the folders above it. showCommandLineTool then builds both commands, asks which one is
 * wanted and puts that text on the clipboard; nothing here runs it. Asking and locating are
 * injected functions, so the panel's logic does not depend on the message box or the main bundle.
 */
#include "desktop/shell/VeltoCommandLineToolController.hpp"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPushButton>

#include "desktop/shell/VeltoInstallPrefix.hpp"
#include "platform/bundle/MainBundle.hpp"

namespace velto {
namespace {

// A single-quoted shell string cannot hold a single quote, so each one closes the string, adds a
// double-quoted quote and opens the string again: it's becomes 'it'"'"'s'.
std::string quotedForShell(const std::string& path) {
    std::string quoted = "'";
    for (const char c : path) {
        if (c == '\'') {
            quoted += "'\"'\"'";
        } else {
            quoted.push_back(c);
        }
    }
    return quoted + "'";
}

// 022 masks the write bits of group and others, so mode 0755 passes and 0775 fails.
bool ownedByRootAndClosed(const struct stat& status) { return status.st_uid == 0 && (status.st_mode & 022) == 0; }

} // namespace

VeltoCommandLineToolController::VeltoCommandLineToolController(std::function<void(const DocumentError&)> presentError,
                                                               Ask ask, Locate locate)
    : presentError_(std::move(presentError)), ask_(std::move(ask)), locate_(std::move(locate)) {}

void VeltoCommandLineToolController::showCommandLineTool() {
    const std::optional<std::string> helper = locate_ ? locate_() : std::nullopt;
    if (!helper) {
        if (presentError_) presentError_(DocumentError::noSuchFile());
        return;
    }
    const std::string install = installCommand(*helper);
    const std::string remove = removeCommand(*helper);
    const Alert alert{"Use Velto from Terminal",
                      "Install the bundled velto command, then open documents with:\n\n"
                      "velto \"path with spaces/document.md\"\n\n"
                      "The installer will not replace an existing velto command.",
                      {"Copy Install Command", "Copy Remove Command", "Done"}};
    // The indexes follow the order of the alert's buttons: 0 installs, 1 removes and 2 is Done,
    // which is also the answer without an ask function and copies nothing.
    const int answer = ask_ ? ask_(alert) : 2;
    // Setting the text replaces everything the clipboard held.
    if (answer == 0 || answer == 1)
        QApplication::clipboard()->setText(QString::fromStdString(answer == 0 ? install : remove));
}

bool VeltoCommandLineToolController::isAvailable() const { return locate_ && locate_().has_value(); }

std::optional<std::string> VeltoCommandLineToolController::helperURL(const MainBundle& bundle) {
    return trustedHelper(installPrefix(bundle) + "/libexec/velto/velto");
}

std::optional<std::string> VeltoCommandLineToolController::trustedHelper(const std::string& path) {
    const std::filesystem::path given(path);
    char resolved[PATH_MAX];
    // Only the parent is resolved. Resolving the whole path would follow a link in the last
    // component and hide it from the lstat below.
    if (!given.has_filename() || !::realpath(given.parent_path().c_str(), resolved)) return std::nullopt;
    const std::filesystem::path helper = std::filesystem::path(resolved) / given.filename();
    struct stat status {};
    // lstat describes a link itself rather than its target, so a link fails the regular-file test.
    // One execute bit of the three is enough.
    if (::lstat(helper.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || (status.st_mode & 0111) == 0 ||
        !ownedByRootAndClosed(status))
        return std::nullopt;
    // For /usr/libexec/velto/velto this checks /usr/libexec/velto, /usr/libexec, /usr and then /.
    // The root test comes after the checks, so the root folder is checked too; it is its own
    // parent, so the loop needs that break to end.
    for (std::filesystem::path folder = helper.parent_path();; folder = folder.parent_path()) {
        if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || !ownedByRootAndClosed(status))
            return std::nullopt;
        if (folder == folder.root_path()) break;
    }
    return helper.string();
}

std::string VeltoCommandLineToolController::installCommand(const std::string& helper) {
    return "sudo " + quotedForShell(helper) + " --install";
}

std::string VeltoCommandLineToolController::removeCommand(const std::string& helper) {
    return "sudo " + quotedForShell(helper) + " --uninstall";
}

VeltoCommandLineToolController::Ask VeltoCommandLineToolController::standardAsk() {
    return [](const Alert& alert) {
        QMessageBox box;
        box.setWindowModality(Qt::ApplicationModal);
        box.setIcon(QMessageBox::Information);
        box.setText(QString::fromStdString(alert.message));
        box.setInformativeText(QString::fromStdString(alert.informativeText));
        // One role for all keeps them in the order given.
        std::vector<QPushButton*> buttons;
        for (const std::string& title : alert.buttons)
            buttons.push_back(box.addButton(QString::fromStdString(title), QMessageBox::ActionRole));
        if (!buttons.empty()) {
            box.setDefaultButton(buttons.front());
            // Escape or closing the box counts as the last button, so that place belongs to the
            // harmless choice.
            box.setEscapeButton(buttons.back());
        }
        box.exec();
        for (std::size_t index = 0; index < buttons.size(); ++index)
            if (box.clickedButton() == buttons[index]) return static_cast<int>(index);
        // Falls back to the last button's index, or to -1 for an alert without buttons.
        return static_cast<int>(buttons.size()) - 1;
    };
}

VeltoCommandLineToolController::Locate VeltoCommandLineToolController::standardLocate() {
    return [] { return helperURL(MainBundle::main()); };
}

} // namespace velto
