/*
 * Checks how notifications travel from a post to the observers registered for them. Observers are
 * added with a name, an optional object, a delivery mode and a callback, and stay registered as
 * long as the returned token is held. The tests collect callback labels in one list and compare it
 * after each post, covering order and filtering, changes made during a delivery, and the hand-over
 * from other threads to a manually run main queue.
 */
#include "platform/notifications/NotificationCenter.hpp"

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dispatch/ManualScheduler.hpp"
#include "platform/notifications/NotificationNames.hpp"

namespace velto {
namespace {

using Delivery = NotificationCenter::Delivery;

// The scheduler is declared before the centre because the centre's initialiser uses it. Tokens
// declared after the fixture are destroyed first, while `calls` still exists.
struct Fixture {
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    NotificationCenter center{MainQueue(scheduler)};
    std::vector<std::string> calls;

    // The callback keeps a pointer to this fixture, so the fixture must stay in place while the
    // observer can be called.
    NotificationCenter::Callback record(std::string label) {
        return [this, label](const Notification&) { calls.push_back(label); };
    }
};

TEST(NotificationCenter, DeliversSynchronouslyInRegistrationOrderFilteredByNameAndObject) {
    Fixture f;
    // Just the addresses of these two matter, as the objects that posts are about; their values
    // are never read.
    int store = 0;
    int other = 0;
    auto a = f.center.addObserver(NotificationNames::appearanceChanged, nullptr, Delivery::postingThread, f.record("a"));
    auto b = f.center.addObserver(NotificationNames::appearanceChanged, &store, Delivery::postingThread, f.record("b"));
    auto c = f.center.addObserver(NotificationNames::tokenModelChanged, nullptr, Delivery::postingThread, f.record("c"));
    auto d = f.center.addObserver(NotificationNames::appearanceChanged, nullptr, Delivery::postingThread,
                                  [&](const Notification& note) {
                                      // any_cast throws unless the value is exactly a std::string,
                                      // which is why the posts below wrap their literals.
                                      f.calls.push_back("d:" + std::any_cast<std::string>(note.value));
                                      EXPECT_EQ(note.name, "VeltoAppearanceChanged");
                                  });

    // "a" and "d" filter by no object and hear both posts, "b" hears just the one about `store`,
    // and "c" listens to another name.
    f.center.post(NotificationNames::appearanceChanged, &store, std::string("x"));
    EXPECT_EQ(f.calls, (std::vector<std::string>{"a", "b", "d:x"}));
    f.calls.clear();
    f.center.post(NotificationNames::appearanceChanged, &other, std::string("y"));
    EXPECT_EQ(f.calls, (std::vector<std::string>{"a", "d:y"}));
}

TEST(NotificationCenter, ATokenRemovedDuringADeliveryIsNotCalledLaterInIt) {
    Fixture f;
    // Declared ahead of the first observer so that its callback can capture it; it is assigned
    // before anything is posted.
    NotificationToken second;
    auto first = f.center.addObserver("N", nullptr, Delivery::postingThread, [&](const Notification&) {
        f.calls.push_back("first");
        second.reset();
    });
    second = f.center.addObserver("N", nullptr, Delivery::postingThread, f.record("second"));
    // One post has two matching observers, and the first removes the second while the delivery is
    // under way.
    f.center.post("N");
    EXPECT_EQ(f.calls, std::vector<std::string>{"first"});

    // Destroying the token removes the observer.
    f.calls.clear();
    first.reset();
    f.center.post("N");
    EXPECT_TRUE(f.calls.empty());
}

TEST(NotificationCenter, ObserversMayPostAndAdd) {
    Fixture f;
    NotificationToken added;
    auto outer = f.center.addObserver("Outer", nullptr, Delivery::postingThread, [&](const Notification&) {
        f.calls.push_back("outer");
        f.center.post("Inner");
        // Registers once, so the second post of "Outer" does not add a further observer.
        if (!added) {
            added = f.center.addObserver("Outer", nullptr, Delivery::postingThread, f.record("added"));
        }
    });
    auto inner = f.center.addObserver("Inner", nullptr, Delivery::postingThread, f.record("inner"));
    f.center.post("Outer");
    // The nested post is delivered before the outer callback goes on. "added" is missing because
    // an observer registered during a delivery first hears the next post.
    EXPECT_EQ(f.calls, (std::vector<std::string>{"outer", "inner"}));
    f.calls.clear();
    f.center.post("Outer");
    EXPECT_EQ(f.calls, (std::vector<std::string>{"outer", "inner", "added"}));
}

TEST(NotificationCenter, MainQueueObserversRunAtOnceOnMainAndLaterFromOtherThreads) {
    Fixture f;
    auto token = f.center.addObserver("N", nullptr, Delivery::mainQueue, [&](const Notification&) {
        EXPECT_TRUE(f.scheduler->isMainThread());
        f.calls.push_back("main");
    });
    f.center.post("N");
    EXPECT_EQ(f.calls, std::vector<std::string>{"main"});

    // Joining makes sure that the post has finished, so an unchanged count means that the callback
    // was queued and not run on the posting thread.
    std::thread([&] { f.center.post("N"); }).join();
    EXPECT_EQ(f.calls.size(), 1u);
    f.scheduler->runDue();
    EXPECT_EQ(f.calls.size(), 2u);

    // Removed before the main queue gets to it: not called.
    std::thread([&] { f.center.post("N"); }).join();
    // Falls between the post and the run of the queue, so the queued delivery has to notice that
    // its observer is gone.
    token.reset();
    f.scheduler->runDue();
    EXPECT_EQ(f.calls.size(), 2u);
}

TEST(NotificationCenter, TokensOutliveTheirCentre) {
    NotificationToken token;
    {
        Fixture f;
        token = f.center.addObserver("N", nullptr, Delivery::postingThread, [](const Notification&) {});
    }
    // The centre has been destroyed with the fixture, and the reset must cope with that; getting
    // past this line is the whole check.
    token.reset();
    SUCCEED();
}

} // namespace
} // namespace velto
