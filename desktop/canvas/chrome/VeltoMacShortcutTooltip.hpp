#pragma once

#include <QString>
#include <QWidget>

#include "editor/commands/EditorCommand.hpp"

namespace velto {

// The title with the shortcut of the command's item in the main menu of
// `widget`'s window; the title alone without such an item.
QString windowShortcutTooltip(const QWidget& widget, const QString& title, EditorCommand command);

} // namespace velto
