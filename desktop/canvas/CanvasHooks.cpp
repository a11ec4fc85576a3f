/*
 * Binds a canvas's user signals to Qt and the shared announcer, leaving the two accessibility
 * hooks empty so that their defaults apply.
 */
#include "desktop/canvas/CanvasHooks.hpp"

#include <QApplication>
#include <QToolTip>

namespace velto {

CanvasHooks CanvasHooks::standard() {
    return {[] { QApplication::beep(); },
            [](const QString& text, QPoint position) { QToolTip::showText(position, text); },
            [](const std::string& text, AnnouncementPriority priority) {
                AccessibilityAnnouncer::shared().announce(text, priority);
            }};
}

} // namespace velto
