#include "desktop/export/VeltoHTMLPublishAccessoryView.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include "editor/theme/VeltoThemeCatalog.hpp"
#include "platform/defaults/UserDefaults.hpp"

namespace velto {

VeltoHTMLPublishAccessoryView::VeltoHTMLPublishAccessoryView(UserDefaults& defaults, QWidget* parent)
    : QWidget(parent), themes_(new QComboBox(this)), publishes_(new QCheckBox(QStringLiteral("Publish after saving"), this)),
      command_(new QLineEdit(this)) {
    themes_->addItem(QStringLiteral("Current Editor Style"));
    for (const VeltoThemeName name : allVeltoThemeNames) {
        themes_->addItem(QString::fromUtf8(displayName(name).data(), static_cast<qsizetype>(displayName(name).size())),
                         static_cast<int>(name));
    }
    const std::string stored = VeltoHTMLPublishPreferences::commandTemplate(defaults);
    command_->setText(QString::fromStdString(stored));
    command_->setPlaceholderText(QString::fromUtf8(veltoHTMLPublishExampleCommand.data(),
                                                  static_cast<qsizetype>(veltoHTMLPublishExampleCommand.size())));
    auto* hint = new QLabel(QStringLiteral("@filename stands for the saved HTML file."), this);
    hint->setWordWrap(true);
    auto* layout = new QFormLayout(this);
    layout->addRow(QStringLiteral("Theme:"), themes_);
    layout->addRow(QString(), publishes_);
    layout->addRow(QStringLiteral("Command:"), command_);
    layout->addRow(QString(), hint);
}

std::expected<std::optional<VeltoHTMLPublishCommand>, VeltoHTMLPublishError>
VeltoHTMLPublishAccessoryView::acceptedCommand() const {
    if (!publishes_->isChecked()) return std::optional<VeltoHTMLPublishCommand>();
    auto command = VeltoHTMLPublishCommand::make(command_->text().toStdString());
    if (!command) return std::unexpected(command.error());
    return std::optional<VeltoHTMLPublishCommand>(*command);
}

EditorHTMLExportStyle VeltoHTMLPublishAccessoryView::exportStyle(const EditorHTMLExportStyle& currentEditor) const {
    const QVariant chosen = themes_->currentData();
    if (!chosen.isValid()) return currentEditor;
    const auto name = static_cast<VeltoThemeName>(chosen.toInt());
    return EditorHTMLExportStyle(VeltoThemeCatalog::definition(name), currentEditor.zoomPercent);
}

} // namespace velto
