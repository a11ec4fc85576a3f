#pragma once

#include <QPoint>
#include <QString>

#include <functional>
#include <string>

#include "desktop/accessibility/AccessibilityAnnouncer.hpp"

class QAccessibleEvent;

namespace velto {

// The signals a canvas gives the user outside its own drawing: the refusal
// beep, a tool tip, and a spoken announcement. Tests replace them to count.
struct CanvasHooks {
    std::function<void()> beep;
    std::function<void(const QString& text, QPoint globalPosition)> showToolTip;
    std::function<void(const std::string& text, AnnouncementPriority priority)> announce;
    // Whether an accessibility client listens (QAccessible::isActive when
    // empty) and where accessibility events go (QAccessible::updateAccessibility
    // when empty).
    std::function<bool()> accessibilityClientActive = nullptr;
    std::function<void(QAccessibleEvent* event)> sendAccessibilityEvent = nullptr;

    // QApplication::beep, QToolTip and the shared announcer.
    static CanvasHooks standard();
};

} // namespace velto
