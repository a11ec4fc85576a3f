#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QMenu;
class QToolButton;

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/canvas/chrome/VeltoMacMaterialSurface.hpp"
#include "editor/commands/EditorCommand.hpp"
#include "editor/commands/features/TableEditCommand.hpp"

namespace velto {

class VeltoMacFormatButton;
class VeltoMacLitPopUpButton;

// The floating format bar at the bottom of a document's scroll view. The
// canvas installs it, sets its callbacks and providers and places it; the
// bar's buttons call back. No control takes focus, so clicks leave it in
// the canvas.
class VeltoMacFormatBar : public QWidget, public VeltoMacMaterialSurface {
public:
    // The height of document text the bar covers at the bottom of its host.
    static constexpr double documentBottomOcclusion = 48;
    static constexpr double height = 30;
    static constexpr double minimumWidth = 260;
    // The frame of a bar made with an empty rectangle, until it is placed.
    static constexpr QRectF defaultFrame{0, 0, 460, 30};

    explicit VeltoMacFormatBar(const QRectF& frame, QWidget* parent = nullptr);

    std::function<void(EditorCommand)> onCommand;
    // An action name such as "toggleEditing:", sent through the application.
    std::function<void(std::string_view action)> onResponderAction;
    std::function<void(TableEditCommand)> onTableCommand;
    std::function<void()> onHideToolbar;

    std::function<EditorCommand()> activeParagraph;
    std::function<std::optional<EditorCommand>()> activeList;
    std::function<std::optional<bool>(EditorCommand)> inlineState;
    std::function<bool(EditorCommand)> inlineContainment;

    // Re-reads the providers.
    void refresh();
    // Centres the bar at the bottom of the host.
    void place(QWidget* host);
    // The bar's frame in a host with `bounds`: at least `minimumWidth` wide,
    // centred, 18 points above the bottom edge (`flipped`: y grows downwards).
    static QRectF placedFrame(const QRectF& bounds, bool flipped, double fittingWidth);

    // Performs what an identifier names: an editor command's raw value,
    // "aux:" and an auxiliary action, or "table:" and a table command.
    // Anything else does nothing.
    void dispatch(std::string_view identifier, bool fromListButton);
    // The list style shown outside lists: the last one chosen on the bar.
    EditorCommand preferredListCommand() const { return preferredListCommand_; }

    // The controls, for the host and tests. Each control and menu item keeps
    // the symbol name it shows in the property "symbolName".
    QComboBox* paragraphButton() const { return paragraphButton_; }
    VeltoMacLitPopUpButton* listButton() const { return listButton_; }
    QToolButton* moreButton() const { return moreButton_; }
    VeltoMacFormatButton* commandButton(EditorCommand command) const;
    QHBoxLayout* stack() const { return stack_; }
    // The view the stack lays out, over the bar's capsule.
    QWidget* stackView() const { return stackView_; }

    // Zen mode collapses the bar towards its centre, the stack with it.
    QWidget* materialView() const override { return const_cast<VeltoMacFormatBar*>(this); }
    std::vector<QWidget*> contentViews() const override;
    VeltoMacZenCollapseAnchor collapseAnchor() const override { return VeltoMacZenCollapseAnchor::center; }

    int refreshCountForTesting() const { return refreshCount_; }
    QWidget* hostForTesting() const { return host_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // New colours tint the symbols anew.
    void changeEvent(QEvent* event) override;

private:
    void build();
    void retintSymbols();
    void addDivider();
    void addCommandButton(EditorCommand command);
    void buildParagraphButton();
    void buildListButton();
    void buildMoreButton();
    QAction* commandItem(QMenu& menu, EditorCommand command, const QString& title = {});
    QAction* auxiliaryItem(QMenu& menu, const QString& title, std::string_view action, std::string_view symbol = {});
    void selectParagraph(EditorCommand command);
    void showListCommand(EditorCommand command, bool lit);

    // What the controls show, as the providers gave it; none until the
    // first refresh and after a control changed itself.
    struct ButtonShown {
        bool enabled = true;
        bool lit = false;
        bool operator==(const ButtonShown&) const = default;
    };
    struct Shown {
        EditorCommand paragraph = EditorCommand::paragraph;
        std::vector<ButtonShown> buttons; // in the order of `commandButtons_`
        EditorCommand list = EditorCommand::paragraph;
        bool listLit = false;
        bool operator==(const Shown&) const = default;
    };
    Shown readProviders() const;
    std::optional<Shown> shown_;

    EditorCommand preferredListCommand_;
    QComboBox* paragraphButton_ = nullptr;
    VeltoMacLitPopUpButton* listButton_ = nullptr;
    QToolButton* moreButton_ = nullptr;
    QWidget* stackView_ = nullptr;
    QHBoxLayout* stack_ = nullptr;
    std::map<EditorCommand, VeltoMacFormatButton*> commandButtons_;
    int refreshCount_ = 0;
    QPointer<QWidget> host_;
};

} // namespace velto
