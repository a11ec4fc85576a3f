/*
 * Keeps the latest announcement, then asks the client check and stops there if nobody listens.
 * Otherwise one hidden widget, made on first need and reused, is named with the text and sends an
 * Alert. The name is set before the event because clients read it from the object.
 */
#include "desktop/accessibility/AccessibilityAnnouncer.hpp"

#include <QAccessible>
#include <QWidget>

namespace velto {

// An empty function, also the default argument, is replaced here, since calling it would throw.
AccessibilityAnnouncer::AccessibilityAnnouncer(std::function<bool()> clientActive)
    : clientActive_(clientActive ? std::move(clientActive) : std::function<bool()>(QAccessible::isActive)) {}
AccessibilityAnnouncer::~AccessibilityAnnouncer() = default;

AccessibilityAnnouncer& AccessibilityAnnouncer::shared() {
    // Never deleted, so its widget is not destroyed during static destruction, after the
    // QApplication has gone.
    static AccessibilityAnnouncer* announcer = new AccessibilityAnnouncer();
    return *announcer;
}

void AccessibilityAnnouncer::announce(const std::string& text, AnnouncementPriority priority) {
    last_ = Announcement{text, priority};
    if (!clientActive_()) {
        return;
    }
    if (!speaker_) {
        speaker_ = std::make_unique<QWidget>();
        speaker_->setAttribute(Qt::WA_DontShowOnScreen);
    }
    speaker_->setAccessibleName(QString::fromStdString(text));
    QAccessibleEvent event(speaker_.get(), QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
    ++sent_;
}

} // namespace velto
