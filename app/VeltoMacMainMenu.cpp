#include "app/VeltoMacMainMenu.hpp"

#include <QAction>

namespace velto {

VeltoMacMainMenu::VeltoMacMainMenu(ActionDispatcher& dispatcher) : dispatcher_(dispatcher) {
    QMenu& application = addMenu("Velto");
    addItem(application, "About Velto", "orderFrontStandardAboutPanel:");
    application.addSeparator();
    addItem(application, "Quit Velto", "terminate:", QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu& file = addMenu("File");
    addItem(file, "New", "newDocument:", QKeySequence(Qt::CTRL | Qt::Key_N));
    addItem(file, "Open…", "openDocument:", QKeySequence(Qt::CTRL | Qt::Key_O));
    file.addSeparator();
    addItem(file, "Save", "saveDocument:", QKeySequence(Qt::CTRL | Qt::Key_S));
    addItem(file, "Save As…", "saveDocumentAs:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    file.addSeparator();
    addItem(file, "Close", "performClose:", QKeySequence(Qt::CTRL | Qt::Key_W));
}

void VeltoMacMainMenu::installIn(QMenuBar& bar) const {
    for (const auto& menu : menus_) bar.addMenu(menu.get());
}

QMenu& VeltoMacMainMenu::addMenu(const char* title) {
    auto& menu = menus_.emplace_back(std::make_unique<QMenu>(QString::fromUtf8(title)));
    dispatcher_.installMenu(*menu);
    return *menu;
}

void VeltoMacMainMenu::addItem(QMenu& menu, const char* title, const char* action, const QKeySequence& shortcut) {
    QAction* item = menu.addAction(QString::fromUtf8(title));
    item->setShortcut(shortcut);
    ActionDispatcher::setActionName(*item, action);
    dispatcher_.install(*item);
}

} // namespace velto
