#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "app/VeltoMenuTarget.hpp"
#include "desktop/framework/ActionDispatcher.hpp"
#include "editor/commands/EditorCommand.hpp"

namespace velto {

// The main menu, built once as one tree: an unshown root menu holding the
// top-level menus, shared by the menu bar of every document window. Every
// shortcut comes from the key bindings; every action goes through the
// dispatcher, so an action nobody answers is disabled.
class VeltoMacMainMenu {
public:
    // What the targeted items reach. An empty function leaves its item disabled.
    struct Targets {
        std::function<void()> showSettings;
        std::function<void()> showFeedback;
        std::function<void()> newDocument;
        std::function<void()> showCommandLineTool;
        // Whether the command-line helper is installed; none: always offered.
        std::function<bool()> commandLineToolAvailable;
        // The document windows the Window menu lists, in order.
        std::function<std::vector<QMainWindow*>()> documentWindows;
        // "Check for Updates…".
        std::function<void()> checkForUpdates;
    };

    // The action name of a window-list item, whose data is its window.
    static constexpr std::string_view showWindowAction = "makeKeyAndOrderFront:";

    VeltoMacMainMenu(ActionDispatcher& dispatcher, Targets targets);
    ~VeltoMacMainMenu();

    // Adds the shared top-level menus to a window's menu bar.
    void installIn(QMenuBar& bar) const;
    // The root whose items carry the top-level menus, in order.
    const QMenu& root() const { return *root_; }
    std::vector<QMenu*> menus() const;

    // Validates every item through the dispatcher, as showing its menu
    // would, so enabled states, titles and check marks follow at once.
    void update();

    // The editor command's shortcut tooltip against this menu.
    QString shortcutTooltip(const QString& title, EditorCommand command) const;

private:
    ActionDispatcher& dispatcher_;
    Targets targets_;
    std::unique_ptr<QMenu> root_;
    VeltoMenuTarget settingsTarget_;
    VeltoMenuTarget feedbackTarget_;
    VeltoMenuTarget newDocumentTarget_;
    VeltoMenuTarget updatesTarget_;
    VeltoMenuTarget commandLineToolTarget_;
    std::vector<QAction*> windowItems_;

    void buildApplicationMenu();
    void buildFileMenu();
    void buildEditMenu();
    void buildTableMenu();
    void buildFormatMenu();
    void buildAppearanceMenu();
    void buildViewMenu();
    void buildWindowMenu();
    void buildHelpMenu();
    void refreshWindowList(QMenu& menu);
    void installDispatch(QMenu& menu);
};

} // namespace velto
