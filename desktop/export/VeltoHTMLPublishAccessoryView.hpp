#pragma once

#include <expected>
#include <optional>
#include <string>

#include <QWidget>

#include "desktop/export/VeltoHTMLPublishCommand.hpp"
#include "editor/html/EditorHTMLExportStyle.hpp"
#include "editor/theme/VeltoThemeName.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace velto {

class UserDefaults;

// The theme an HTML page is rendered with: a built-in one, or whatever the
// current editor shows (no name).
struct VeltoHTMLExportThemeSelection {
    std::optional<VeltoThemeName> theme;

    static VeltoHTMLExportThemeSelection currentEditor() { return {}; }
    static VeltoHTMLExportThemeSelection named(VeltoThemeName name) { return {name}; }
    std::string displayName() const;

    friend bool operator==(const VeltoHTMLExportThemeSelection&, const VeltoHTMLExportThemeSelection&) = default;
};

// The HTML save panel's accessory, 480 by 130: the export theme, whether to
// run the publish command after saving, the command (prefilled with the
// stored default, enabled only while publishing is on) and a hint.
class VeltoHTMLPublishAccessoryView : public QWidget {
public:
    static constexpr std::string_view exampleCommand = veltoHTMLPublishExampleCommand;

    // Reads the stored command once; keeps no reference to `defaults`.
    explicit VeltoHTMLPublishAccessoryView(const UserDefaults& defaults, QWidget* parent = nullptr);

    VeltoHTMLExportThemeSelection exportThemeSelection() const;
    // The chosen theme's style at the current editor's zoom; the current
    // editor's own style for "Current Editor".
    EditorHTMLExportStyle exportStyle(const EditorHTMLExportStyle& currentEditor) const;
    bool publishesAfterSave() const;
    // None when publishing is off; else the field's text, validated.
    std::expected<std::optional<VeltoHTMLPublishCommand>, VeltoHTMLPublishError> acceptedCommand() const;
    // The checkbox's action: the field is enabled exactly while the box is on,
    // and takes the keyboard focus when it becomes enabled in a window.
    void togglePublishing();
    void setPublishingForTesting(bool on);

    QLabel* themeLabel() const { return themeLabel_; }
    QComboBox* themePopup() const { return themePopup_; }
    QCheckBox* publishCheckbox() const { return publishCheckbox_; }
    QLineEdit* commandField() const { return commandField_; }
    QLabel* hintLabel() const { return hintLabel_; }

private:
    QLabel* themeLabel_;
    QComboBox* themePopup_;
    QCheckBox* publishCheckbox_;
    QLineEdit* commandField_;
    QLabel* hintLabel_;
};

} // namespace velto
