/*
 * Checks that an announcer remembers its last announcement whether or not an accessibility client
 * is listening, and sends announcements out only when there is one. The fixture installs a
 * process-wide update handler that copies accessibility events into a shared vector, emptied
 * before each test. The first test runs without a client and reads that vector; the second
 * supplies its own client check and inspects the speaker object instead.
 */
#include "desktop/accessibility/AccessibilityAnnouncer.hpp"

#include <QAccessible>
#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace velto {
namespace {

struct SentEvent {
    QAccessible::Event type;
    QString name;
    bool visible;
};
std::vector<SentEvent> sent;

// An event may have no interface; it is then recorded with an empty name and as not visible.
void recordEvent(QAccessibleEvent* event) {
    QAccessibleInterface* interface = event->accessibleInterface();
    sent.push_back({event->type(), interface ? interface->text(QAccessible::Name) : QString(),
                    interface ? !interface->state().invisible : false});
}

class AccessibilityAnnouncerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Static because QApplication keeps references to argc and argv for its whole life.
        static int argc = 1;
        static char name[] = "tests";
        static char* argv[] = {name, nullptr};
        // A process may hold only one application object, so one made by another suite is reused.
        if (QCoreApplication::instance() == nullptr) {
            new QApplication(argc, argv);
        }
    }
    void SetUp() override {
        sent.clear();
        // The call returns the handler it replaces, which TearDown puts back.
        previous = QAccessible::installUpdateHandler(recordEvent);
    }
    void TearDown() override { QAccessible::installUpdateHandler(previous); }
    QAccessible::UpdateHandler previous = nullptr;
};

TEST_F(AccessibilityAnnouncerTest, WithoutAClientNothingIsSentButTheLastAnnouncementIsKept) {
    AccessibilityAnnouncer announcer;
    EXPECT_FALSE(announcer.lastAnnouncement().has_value());
    ASSERT_FALSE(QAccessible::isActive());
    announcer.announce("Nothing to replace", AnnouncementPriority::high);
    announcer.announce("Replaced 3 matches", AnnouncementPriority::medium);
    EXPECT_EQ(announcer.lastAnnouncement(), (Announcement{"Replaced 3 matches", AnnouncementPriority::medium}));
    // Two announcements and a count of 0: announcements that reach no client are not counted.
    EXPECT_EQ(announcer.sentCount(), 0);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(static_cast<int>(AnnouncementPriority::low), 10);
    EXPECT_EQ(static_cast<int>(AnnouncementPriority::medium), 50);
    EXPECT_EQ(static_cast<int>(AnnouncementPriority::high), 90);
}

// Qt delivers accessibility events only to a platform bridge with a client
// attached, which the offscreen platform has not; the event is checked up to
// the object it is sent for.
TEST_F(AccessibilityAnnouncerTest, WithAClientTheTextGoesOutAsAnAlertOfAHiddenObjectNamedWithIt) {
    // The injected check reports a client, so the sending path runs on a platform that has none.
    AccessibilityAnnouncer announcer([] { return true; });
    announcer.announce("Table row added", AnnouncementPriority::low);
    ASSERT_NE(announcer.speaker(), nullptr);
    EXPECT_EQ(announcer.speaker()->accessibleName(), QStringLiteral("Table row added"));
    EXPECT_FALSE(announcer.speaker()->isVisible());
    announcer.announce("Link copied", AnnouncementPriority::high);
    EXPECT_EQ(announcer.speaker()->accessibleName(), QStringLiteral("Link copied"));
    EXPECT_EQ(announcer.sentCount(), 2);
    EXPECT_EQ(announcer.lastAnnouncement(), (Announcement{"Link copied", AnnouncementPriority::high}));
}

} // namespace
} // namespace velto
