#pragma once

#include <QAction>
#include <QMenu>
#include <QMetaType>
#include <QString>

#include <optional>
#include <string_view>

#include "desktop/shell/VeltoAppCommand.hpp"
#include "editor/commands/EditorCommand.hpp"
#include "editor/commands/EditorCommandDescriptor.hpp"

Q_DECLARE_METATYPE(velto::VeltoAppCommand)

namespace velto {

// The action name of every editor-command item.
inline constexpr std::string_view performEditorCommandAction = "performEditorCommand:";

// Appends an item with the title and action name; with a command it takes
// the command's chord as its shortcut, then its additional chords, and
// carries the command as its data.
QAction& addCommandItem(QMenu& menu, const QString& title, std::string_view action,
                        std::optional<VeltoAppCommand> command = std::nullopt);

// Appends a submenu titled `title` holding one section of the editor command
// catalog, a separator where a group starts, each item carrying the
// command's raw value and its chord.
QMenu& addEditorCommandMenu(QMenu& parent, const QString& title, EditorCommandDescriptor::Section section);

// The first item, depth first, whose action is "performEditorCommand:" and
// whose data is the command's raw value as a string; none without a menu.
QAction* menuItem(EditorCommand command, const QMenu* menu);
// The first item, depth first, with the action name; none without a menu.
QAction* menuItem(std::string_view action, const QMenu* menu);

// The title, two spaces and the item's shortcut as native text; the title
// alone when the command has no item in the menu or its item no shortcut.
QString shortcutTooltip(const QString& title, EditorCommand command, const QMenu* menu);

} // namespace velto
