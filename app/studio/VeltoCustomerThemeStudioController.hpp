#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "app/studio/VeltoStudioError.hpp"
#include "app/studio/VeltoThemeEditingModel.hpp"
#include "app/studio/VeltoThemeStudioFieldBinding.hpp"
#include "app/studio/VeltoThemeStudioRow.hpp"

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QShortcut;
class QStandardItemModel;
class QVBoxLayout;


namespace velto {

class VeltoCustomerThemeCoordinator;
class CanvasScrollView;
class VeltoMacCanvasView;
class VeltoThemeStudioFieldBinding;

// The Themes window: the built-in and customer themes in a list, the theme
// in the editor with its unsaved draft, and the actions on themes. Every
// change goes through the coordinator. Main thread only.
class VeltoCustomerThemeStudioController : public QObject {
public:
    struct Services {
        // QApplication::beep when empty.
        std::function<void()> beep;
        // VeltoThemeEditingModel::make when empty.
        std::function<std::expected<VeltoThemeEditingModel, VeltoThemeCodecError>(const VeltoThemeDefinition&)>
            makeModel;
    };

    explicit VeltoCustomerThemeStudioController(VeltoCustomerThemeCoordinator& coordinator, Services services = {});
    ~VeltoCustomerThemeStudioController() override;

    void show();
    void reloadThemes();

    VeltoCustomerThemeCoordinator& coordinator() const { return coordinator_; }

    // The window's state, read by the other parts of the window and by tests.
    QWidget* window() const { return window_; }
    const std::vector<VeltoThemeStudioRow>& rows() const { return rows_; }
    const std::optional<VeltoThemeStudioSelection>& selected() const { return selected_; }
    const std::optional<VeltoThemeEditingModel>& model() const { return model_; }
    bool isDirty() const { return dirty_; }
    uint64_t draftRevision() const { return draftRevision_; }

    void reloadRows(const std::optional<VeltoThemeStudioSelection>& selection);
    void selectRow(const VeltoThemeStudioSelection& selection);
    void loadSelection(const VeltoThemeStudioSelection& selection);
    void updateButtons();
    void rebuildFields(bool editable);
    void installPreview();
    void refreshPreview();
    VeltoMacCanvasView* canvas() const { return canvas_; }
    void applyFieldEdit(const VeltoThemeEditableValue& value, const VeltoThemeFieldDescriptor& descriptor);
    const std::vector<std::unique_ptr<VeltoThemeStudioFieldBinding>>& fieldBindings() const { return fieldBindings_; }

    // The list's guard and selection handler.
    bool shouldSelectRow(int row);
    void selectionDidChange(int row);

    // The actions of the header and editor buttons.
    void createTheme();
    void duplicateTheme();
    void importTheme();
    void useTheme();
    void saveAndUse();
    void resetDraft();
    void exportTheme();
    void deleteTheme();

    // The proposed file name stem of an exported theme.
    static std::string exportFileName(std::string_view displayName);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void nameEdited();
    void showStatus(const std::string& text, bool failure);
    void reportFailure(const std::string& prefix, const VeltoStudioError& error);
    void selectNewTheme(const std::string& identifier);
    // The stored snapshot of a customer selection; none when it is gone.
    std::optional<VeltoThemeSnapshot> storedSnapshot() const;
    // The saved theme of the selection, built-in or stored.
    std::optional<VeltoThemeSnapshot> savedSnapshot() const;
    void beep();

    VeltoCustomerThemeCoordinator& coordinator_;
    Services services_;
    QPointer<QWidget> window_;
    std::vector<VeltoThemeStudioRow> rows_;
    std::optional<VeltoThemeStudioSelection> selected_;
    std::optional<VeltoThemeEditingModel> model_;
    bool dirty_ = false;
    uint64_t draftRevision_ = 1;
    bool suppressSelectionChange_ = false;

    QListView* table_ = nullptr;
    QStandardItemModel* tableModel_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    QLabel* sourceLabel_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QWidget* inspectorDocument_ = nullptr;
    CanvasScrollView* canvasScroll_ = nullptr;
    VeltoMacCanvasView* canvas_ = nullptr;
    QVBoxLayout* inspectorStack_ = nullptr;
    std::vector<std::unique_ptr<VeltoThemeStudioFieldBinding>> fieldBindings_;
    QPushButton* newButton_ = nullptr;
    QPushButton* duplicateButton_ = nullptr;
    QPushButton* importButton_ = nullptr;
    QPushButton* useButton_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* resetButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QShortcut* returnShortcut_ = nullptr;
};

} // namespace velto
