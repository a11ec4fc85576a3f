/*
 * Builds the save panel's extra controls and turns their state into an export style and an
 * optional publish command. The widgets hold all the state: the getters read it afresh on each
 * call. The popup lists the current editor at index 0 and then the built-in themes in the order of
 * `allVeltoThemeNames`, and `exportThemeSelection` relies on that order. The checkbox drives
 * `togglePublishing`, which keeps the command field in step.
 */
#include "desktop/export/VeltoHTMLPublishAccessoryView.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "desktop/fonts/VeltoFontResolver.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"
#include "platform/defaults/UserDefaults.hpp"

namespace velto {

namespace {

// The length is passed along because a string_view need not end in a null byte.
QString qText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

constexpr std::string_view hint = "Use @filename for the saved HTML page. Runs once in your login shell, so it must be "
                                  "on that shell\u2019s PATH or written as a full path. The command is saved locally.";

} // namespace

std::string VeltoHTMLExportThemeSelection::displayName() const {
    // The qualifier is needed because this member hides the free function of the same name.
    return theme ? std::string(velto::displayName(*theme)) : std::string("Current Editor");
}

// The child widgets are parented to this view, so Qt deletes them with it and the raw pointers own
// nothing.
VeltoHTMLPublishAccessoryView::VeltoHTMLPublishAccessoryView(const UserDefaults& defaults, QWidget* parent)
    : QWidget(parent), themeLabel_(new QLabel(QStringLiteral("Theme:"), this)), themePopup_(new QComboBox(this)),
      publishCheckbox_(new QCheckBox(QStringLiteral("Run publish script after saving"), this)),
      commandField_(new QLineEdit(this)), hintLabel_(new QLabel(qText(hint), this)) {
    // There is no layout, so the frames below must fit this size by hand: the hint, the lowest,
    // ends at 96 + 32 = 128 of 130.
    setFixedSize(480, 130);
    themeLabel_->setGeometry(0, 5, 56, 20);

    themePopup_->setGeometry(60, 3, 220, 26);
    themePopup_->addItem(qText(VeltoHTMLExportThemeSelection::currentEditor().displayName()), 0);
    // Each item's data equals its index, but the selection is read back by index alone.
    int tag = 1;
    for (const VeltoThemeName name : allVeltoThemeNames) {
        themePopup_->addItem(qText(VeltoHTMLExportThemeSelection::named(name).displayName()), tag++);
    }
    themePopup_->setCurrentIndex(0);
    themePopup_->setAccessibleName(QStringLiteral("HTML export theme"));
    themePopup_->setObjectName(QStringLiteral("VeltoHTMLExportTheme"));

    publishCheckbox_->setGeometry(0, 37, 480, 20);
    // Off to begin with, matching the field disabled below; the signal is connected only
    // afterwards.
    publishCheckbox_->setChecked(false);
    publishCheckbox_->setObjectName(QStringLiteral("VeltoHTMLPublishCheckbox"));
    connect(publishCheckbox_, &QCheckBox::toggled, this, [this] { togglePublishing(); });

    commandField_->setGeometry(0, 64, 480, 24);
    // The stored text is shown as it is, even if it would not pass validation; `acceptedCommand`
    // checks it later.
    commandField_->setText(qText(VeltoHTMLPublishPreferences::commandTemplate(defaults).value_or("")));
    commandField_->setPlaceholderText(qText(exampleCommand));
    commandField_->setEnabled(false);
    commandField_->setAccessibleName(QStringLiteral("Publish command"));
    commandField_->setObjectName(QStringLiteral("VeltoHTMLPublishCommand"));

    hintLabel_->setGeometry(0, 96, 480, 32);
    hintLabel_->setWordWrap(true);
    hintLabel_->setForegroundRole(QPalette::PlaceholderText);
    const VeltoFont small = VeltoFontResolver::systemFont(11);
    QFont font(QString::fromStdString(small.face.familyName));
    // Sized in the view's own units, like its frames, so two lines fit.
    font.setPixelSize(static_cast<int>(small.size));
    hintLabel_->setFont(font);
    hintLabel_->setObjectName(QStringLiteral("VeltoHTMLPublishHint"));
}

VeltoHTMLExportThemeSelection VeltoHTMLPublishAccessoryView::exportThemeSelection() const {
    const int index = themePopup_->currentIndex();
    // Index 3 picks element 2 of the names. Index 0, the -1 of an empty selection and an index
    // past the names all mean the current editor.
    if (index >= 1 && static_cast<std::size_t>(index - 1) < allVeltoThemeNames.size()) {
        return VeltoHTMLExportThemeSelection::named(allVeltoThemeNames[static_cast<std::size_t>(index - 1)]);
    }
    return VeltoHTMLExportThemeSelection::currentEditor();
}

EditorHTMLExportStyle VeltoHTMLPublishAccessoryView::exportStyle(const EditorHTMLExportStyle& currentEditor) const {
    const auto selection = exportThemeSelection();
    return EditorHTMLExportStyle(selection.theme ? VeltoThemeCatalog::definition(*selection.theme) : currentEditor.theme,
                                 currentEditor.zoomPercent);
}

bool VeltoHTMLPublishAccessoryView::publishesAfterSave() const { return publishCheckbox_->isChecked(); }

std::expected<std::optional<VeltoHTMLPublishCommand>, VeltoHTMLPublishError>
VeltoHTMLPublishAccessoryView::acceptedCommand() const {
    // With the box off the field is not looked at, so invalid text in it gives no error.
    if (!publishesAfterSave()) return std::optional<VeltoHTMLPublishCommand>();
    auto command = VeltoHTMLPublishCommand::make(commandField_->text().toStdString());
    if (!command) return std::unexpected(command.error());
    return std::optional<VeltoHTMLPublishCommand>(*command);
}

void VeltoHTMLPublishAccessoryView::togglePublishing() {
    const bool on = publishCheckbox_->isChecked();
    commandField_->setEnabled(on);
    // Before the view is shown only the enabling takes place, and focus is left alone.
    if (on && isVisible()) commandField_->setFocus(Qt::OtherFocusReason);
}

void VeltoHTMLPublishAccessoryView::setPublishingForTesting(bool on) {
    // Setting a box to the state it already has emits no `toggled`, so the handler is called
    // directly.
    if (publishCheckbox_->isChecked() == on) return togglePublishing();
    publishCheckbox_->setChecked(on); // toggled runs togglePublishing
}

} // namespace velto
