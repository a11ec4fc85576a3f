/*
 * Searches the menu bars of the widget's window, menu by menu, and builds the tooltip from the
 * first top-level menu that holds the command's item.
 */
#include "desktop/canvas/chrome/VeltoMacShortcutTooltip.hpp"

#include <QMenu>
#include <QMenuBar>

#include "desktop/shell/VeltoMenuItems.hpp"

namespace velto {

QString windowShortcutTooltip(const QWidget& widget, const QString& title, EditorCommand command) {
    for (const QMenuBar* bar : widget.window()->findChildren<QMenuBar*>())
        for (const QAction* top : bar->actions())
            if (top->menu() != nullptr && menuItem(command, top->menu()) != nullptr)
                return shortcutTooltip(title, command, top->menu());
    return title;
}

} // namespace velto
