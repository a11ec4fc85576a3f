#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace velto {

// The priorities of announcements.
enum class AnnouncementPriority : int { low = 10, medium = 50, high = 90 };

struct Announcement {
    std::string text;
    AnnouncementPriority priority = AnnouncementPriority::medium;
    friend bool operator==(const Announcement&, const Announcement&) = default;
};

// Spoken announcements for assistive technology. When an accessibility client
// is active, the text goes out as an Alert event of a hidden accessible object
// named with the text; otherwise nothing is sent. The last announcement is
// kept either way. Needs a QApplication; main thread only.
class AccessibilityAnnouncer {
public:
    // `clientActive` tells whether an accessibility client listens
    // (QAccessible::isActive by default; tests inject it).
    explicit AccessibilityAnnouncer(std::function<bool()> clientActive = nullptr);
    ~AccessibilityAnnouncer();
    AccessibilityAnnouncer(const AccessibilityAnnouncer&) = delete;
    AccessibilityAnnouncer& operator=(const AccessibilityAnnouncer&) = delete;

    static AccessibilityAnnouncer& shared();

    void announce(const std::string& text, AnnouncementPriority priority);
    const std::optional<Announcement>& lastAnnouncement() const { return last_; }
    // Alert events sent so far (none while no client is active).
    int sentCount() const { return sent_; }
    // The hidden object that speaks; none before the first event.
    const QWidget* speaker() const { return speaker_.get(); }

private:
    std::function<bool()> clientActive_;
    std::unique_ptr<QWidget> speaker_;
    std::optional<Announcement> last_;
    int sent_ = 0;
};

} // namespace velto
