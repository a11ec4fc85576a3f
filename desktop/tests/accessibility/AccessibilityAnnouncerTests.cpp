#include "desktop/accessibility/AccessibilityAnnouncer.hpp"

#include <QAccessible>
#include <QApplication>

#include <gtest/gtest.h>

namespace velto {
namespace {

std::vector<QAccessible::Event> events;

void recordEvent(QAccessibleEvent* event) { events.push_back(event->type()); }

TEST(AccessibilityAnnouncer, KeepsTheLastAnnouncementAndSendsNothingWithoutAClient) {
    int argc = 1;
    char name[] = "tests";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    auto previous = QAccessible::installUpdateHandler(recordEvent);

    AccessibilityAnnouncer announcer;
    EXPECT_FALSE(announcer.lastAnnouncement().has_value());
    ASSERT_FALSE(QAccessible::isActive());
    announcer.announce("Nothing to replace", AnnouncementPriority::high);
    announcer.announce("Replaced 3 matches", AnnouncementPriority::medium);
    EXPECT_EQ(announcer.lastAnnouncement(), (Announcement{"Replaced 3 matches", AnnouncementPriority::medium}));
    EXPECT_EQ(announcer.sentCount(), 0);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(static_cast<int>(AnnouncementPriority::low), 10);
    EXPECT_EQ(static_cast<int>(AnnouncementPriority::high), 90);
    QAccessible::installUpdateHandler(previous);
}

} // namespace
} // namespace velto
