/*
 * Puts questions to the user through Qt dialogs: alerts, a save panel and an open panel. The
 * standard functions are bundled into a DocumentInteraction whose members callers invoke, so other
 * functions can take their place. Alerts on a live window and save dialogs are window-modal: they
 * return at once and answer through a callback from the finished signal. The open panel instead
 * blocks and returns its result directly.
 */
#include "desktop/framework/DocumentInteraction.hpp"

#include "desktop/framework/DocumentPaths.hpp"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QPushButton>

namespace velto {

namespace {

void presentStandardAlert(const DocumentAlert& alert, std::function<void(int)> answer) {
    auto* box = new QMessageBox(alert.sheet ? alert.window.data() : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(alert.icon);
    if (!alert.title.empty()) box->setWindowTitle(QString::fromStdString(alert.title));
    box->setText(QString::fromStdString(alert.message));
    box->setInformativeText(QString::fromStdString(alert.informativeText));
    std::vector<QAbstractButton*> buttons;
    QAbstractButton* lastEnabled = nullptr;
    for (const std::string& title : alert.buttons) {
        // With several buttons that all have the accept role, Qt cannot work out which one Escape
        // means, so one is named explicitly below.
        QAbstractButton* button = box->addButton(QString::fromStdString(title), QMessageBox::AcceptRole);
        // The button is not in the list yet, so the list's size is its index: 0 for the first
        // title, 1 for the second.
        button->setEnabled(!alert.disabledButtons.contains(buttons.size()));
        if (button->isEnabled()) lastEnabled = button;
        buttons.push_back(button);
    }
    if (alert.defaultButton < buttons.size()) {
        box->setDefaultButton(static_cast<QPushButton*>(buttons[alert.defaultButton]));
    }
    // Escape answers as closing the box does.
    QAbstractButton* escape = lastEnabled;
    // An index out of range is passed over and the last enabled button stays. With Save, Cancel
    // and a disabled Delete and no cancelButton, Escape answers 1.
    if (alert.cancelButton && *alert.cancelButton < buttons.size()) escape = buttons[*alert.cancelButton];
    if (escape) box->setEscapeButton(escape);
    auto finish = [box, buttons, answer = std::move(answer)] {
        const auto found = std::find(buttons.begin(), buttons.end(), box->clickedButton());
        const auto escape = std::find(buttons.begin(), buttons.end(), box->escapeButton());
        const int fallback = escape == buttons.end() ? static_cast<int>(buttons.size()) - 1
                                                     : static_cast<int>(escape - buttons.begin());
        const int index = found == buttons.end() ? fallback : static_cast<int>(found - buttons.begin());
        if (answer) answer(index);
    };
    // The window is held by a QPointer, so it may have become null since the alert was filled in;
    // such an alert is shown application-modal.
    if (alert.sheet && alert.window) {
        box->setWindowModality(Qt::WindowModal);
        QObject::connect(box, &QMessageBox::finished, box, [finish](int) { finish(); });
        box->open();
    } else {
        box->exec();
        finish();
    }
}

void chooseStandardSaveLocation(QWidget* window, const std::string& suggestedPath,
                                std::function<void(std::optional<std::string>)> chosen) {
    runSaveDialog(window, suggestedPath, "Markdown (*.md *.markdown *.mdown *.mkd *.mkdn)", nullptr, std::move(chosen));
}

std::vector<std::string> chooseStandardFilesToOpen(const std::string& folder) {
    const QStringList files =
        QFileDialog::getOpenFileNames(nullptr, QString(), QString::fromStdString(folder),
                                      QStringLiteral("Markdown (*.md *.markdown *.mdown *.mkd *.mkdn)"));
    std::vector<std::string> paths;
    for (const QString& file : files) paths.push_back(file.toStdString());
    return paths;
}

} // namespace

// The document's own folder wins over the remembered one: "/home/a/notes.md" gives "/home/a"
// whatever lastFolder holds.
std::string DocumentInteraction::startingFolder(const std::optional<std::string>& documentPath) const {
    if (documentPath) return folderOfPath(*documentPath);
    return lastFolder.value_or(QDir::homePath().toStdString());
}

// Each call makes a new object with its own lastFolder, so callers remember a folder together only
// by sharing the pointer.
std::shared_ptr<DocumentInteraction> DocumentInteraction::standard() {
    auto interaction = std::make_shared<DocumentInteraction>();
    interaction->presentAlert = presentStandardAlert;
    interaction->chooseSaveLocation = chooseStandardSaveLocation;
    interaction->chooseFilesToOpen = chooseStandardFilesToOpen;
    return interaction;
}

void runSaveDialog(QWidget* window, const std::string& suggestedPath, const std::string& filter, QWidget* accessory,
                   std::function<void(std::optional<std::string>)> chosen) {
    auto* dialog = new QFileDialog(window, QString(), QString::fromStdString(suggestedPath), QString::fromStdString(filter));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (accessory) {
        // A native dialog has no Qt layout to extend, so this must be set before layout() is asked
        // for.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
            // A new row below the existing ones; the column span of -1 reaches the right edge.
            // Adding the widget also makes the dialog its parent.
            grid->addWidget(accessory, grid->rowCount(), 0, 1, -1);
        } else {
            accessory->setParent(dialog);
        }
    }
    dialog->setWindowModality(Qt::WindowModal);
    // Emitted for accepting and cancelling alike. `chosen` is called without a check, so it must
    // not be empty.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, chosen = std::move(chosen)](int result) {
        const QStringList files = dialog->selectedFiles();
        if (result != QDialog::Accepted || files.isEmpty()) return chosen(std::nullopt);
        chosen(files.front().toStdString());
    });
    dialog->open();
}

// Looks at direct children only, which is where a dialog given `window` as parent sits. Visibility
// counts because a closed dialog can remain a child until its deferred deletion runs.
bool hasAttachedSheet(const QWidget* window) {
    if (!window) return false;
    for (const QObject* child : window->children()) {
        const auto* dialog = qobject_cast<const QDialog*>(child);
        if (dialog && dialog->isVisible() && dialog->windowModality() == Qt::WindowModal) return true;
    }
    return false;
}

} // namespace velto
