#pragma once

#include <memory>
#include <vector>

#include <QMenu>
#include <QMenuBar>

#include "desktop/framework/ActionDispatcher.hpp"

namespace velto {

// The main menu, built once: top-level menus with no parent widget, shared
// by the menu bar of every document window. Each action carries its action
// name and goes through the dispatcher.
class VeltoMacMainMenu {
public:
    explicit VeltoMacMainMenu(ActionDispatcher& dispatcher);

    // Adds the shared menus to a window's menu bar.
    void installIn(QMenuBar& bar) const;
    const std::vector<std::unique_ptr<QMenu>>& menus() const { return menus_; }

private:
    ActionDispatcher& dispatcher_;
    std::vector<std::unique_ptr<QMenu>> menus_;

    QMenu& addMenu(const char* title);
    void addItem(QMenu& menu, const char* title, const char* action, const QKeySequence& shortcut = {});
};

} // namespace velto
