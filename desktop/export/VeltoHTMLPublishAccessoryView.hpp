#pragma once

#include <expected>
#include <optional>

#include <QWidget>

#include "desktop/export/VeltoHTMLPublishCommand.hpp"
#include "editor/html/EditorHTMLExportStyle.hpp"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace velto {
class UserDefaults;
}

namespace velto {

// The HTML save panel's accessory: the export theme, whether to publish after
// saving, and the publish command, prefilled from the stored template.
class VeltoHTMLPublishAccessoryView : public QWidget {
public:
    explicit VeltoHTMLPublishAccessoryView(UserDefaults& defaults, QWidget* parent = nullptr);

    // None when publishing is off; else the field's text, validated.
    std::expected<std::optional<VeltoHTMLPublishCommand>, VeltoHTMLPublishError> acceptedCommand() const;
    // The style of the chosen theme; the current editor's when that is chosen.
    EditorHTMLExportStyle exportStyle(const EditorHTMLExportStyle& currentEditor) const;

    QComboBox* themeChoice() const { return themes_; }
    QCheckBox* publishToggle() const { return publishes_; }
    QLineEdit* commandField() const { return command_; }

private:
    QComboBox* themes_;
    QCheckBox* publishes_;
    QLineEdit* command_;
};

} // namespace velto
