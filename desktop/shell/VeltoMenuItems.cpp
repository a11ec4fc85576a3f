/*
 * Builds menu items that name their action by a string, and finds them again later. Both add
 * functions go through addItem and then attach the command as the item's data. Editor items all
 * share one action name, so that data is what tells them apart when menuItem searches for a
 * command.
 */
#include "desktop/shell/VeltoMenuItems.hpp"

#include <QVariant>

#include "desktop/framework/ActionDispatcher.hpp"
#include "desktop/shell/VeltoKeyBindings.hpp"
#include "desktop/shell/VeltoKeySequence.hpp"
#include "editor/commands/EditorCommandCatalog.hpp"

namespace velto {
namespace {

QString qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The menu owns the new action, so the returned reference is good only as long as the item exists.
QAction& addItem(QMenu& menu, const QString& title, std::string_view action, const QKeySequence& shortcut) {
    QAction* item = menu.addAction(title);
    ActionDispatcher::setActionName(*item, action);
    item->setShortcut(shortcut);
    return *item;
}

// Tests an item before its submenu, and the submenu before the next sibling. An item without a
// submenu passes null, which ends that branch.
template <typename Matches>
QAction* firstDepthFirst(const QMenu* menu, const Matches& matches) {
    if (!menu) return nullptr;
    for (QAction* item : menu->actions()) {
        if (matches(*item)) return item;
        if (QAction* found = firstDepthFirst(item->menu(), matches)) return found;
    }
    return nullptr;
}

} // namespace

QAction& addCommandItem(QMenu& menu, const QString& title, std::string_view action,
                        std::optional<VeltoAppCommand> command) {
    if (!command) return addItem(menu, title, action, {});
    QAction& item = addItem(menu, title, action, keySequence(VeltoKeyBindings::binding(*command)));
    // setShortcuts replaces the whole list, so the extra chords are appended to the existing one.
    // The binding stays first and remains the primary shortcut: zoomIn gets Ctrl+= and then
    // Ctrl++.
    QList<QKeySequence> shortcuts = item.shortcuts();
    for (const VeltoKeyChord& chord : VeltoKeyBindings::additionalBindings(*command))
        shortcuts.append(keySequence(chord));
    item.setShortcuts(shortcuts);
    item.setData(QVariant::fromValue(*command));
    return item;
}

QMenu& addEditorCommandMenu(QMenu& parent, const QString& title, EditorCommandDescriptor::Section section) {
    QMenu* menu = parent.addMenu(title);
    for (const EditorCommandDescriptor& descriptor : EditorCommandCatalog::descriptors(section)) {
        // A group that opens the section gets no separator, as the menu is still empty.
        if (descriptor.startsGroup && !menu->actions().isEmpty()) menu->addSeparator();
        QAction& item = addItem(*menu, QString::fromStdString(descriptor.title), performEditorCommandAction,
                                keySequence(VeltoKeyBindings::binding(descriptor.command)));
        item.setData(qstring(rawValue(descriptor.command)));
    }
    return *menu;
}

QAction* menuItem(EditorCommand command, const QMenu* menu) {
    const QString raw = qstring(rawValue(command));
    // The type is checked first because toString would also convert data of some other types.
    return firstDepthFirst(menu, [&](const QAction& item) {
        return ActionDispatcher::actionName(item) == performEditorCommandAction &&
               item.data().typeId() == QMetaType::QString && item.data().toString() == raw;
    });
}

QAction* menuItem(std::string_view action, const QMenu* menu) {
    return firstDepthFirst(menu, [&](const QAction& item) {
        return !item.isSeparator() && ActionDispatcher::actionName(item) == action;
    });
}

QString shortcutTooltip(const QString& title, EditorCommand command, const QMenu* menu) {
    const QAction* item = menuItem(command, menu);
    // The strong command bound to Ctrl+B turns the title Bold into "Bold  Ctrl+B" on Linux.
    if (!item || item->shortcut().isEmpty()) return title;
    return title + "  " + item->shortcut().toString(QKeySequence::NativeText);
}

} // namespace velto
