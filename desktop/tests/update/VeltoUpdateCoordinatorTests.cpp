/*
 * Drives the update coordinator through a fixture whose transports record requests and leave the
 * tests to call the completions by hand. A typical test changes the fixture's defaults or flags,
 * calls make(), begins a check, answers the manifest and then the archive, and compares
 * presentation() after each step. Staging results come back through fixture.scheduler, so runDue()
 * or advance() has to run before a test can see them. Table tests make a new fixture for each row,
 * which keeps stored defaults, timers and staging roots from reaching the next row.
 */
#include "desktop/update/VeltoUpdateCoordinator.hpp"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QUrl>

#include <thread>

#include "desktop/tests/update/UpdateCoordinatorSupport.hpp"

namespace velto {

// Receives the addresses QDesktopServices would open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;
public slots:
    // QDesktopServices finds this slot through the name given to setUrlHandler, so the name, the
    // QUrl parameter and Q_OBJECT have to stay in step with that call. Q_OBJECT in a .cpp is also
    // the reason for the .moc include at the end.
    void open(const QUrl& url) { opened.push_back(url); }
};

namespace {

using testing::CoordinatorFixture;
using Kind = VeltoUpdatePresentationKind;
using FailureKind = VeltoUpdateFailure::Kind;

TEST(VeltoUpdateCoordinatorTest, StartChecksAutomaticallyOnlyWhenDue) {
    struct Row {
        const char* name;
        std::optional<double> lastCheckAgo; // none: never stored
        std::optional<bool> enabled;
        bool checks;
    };
    // The limit is inclusive: 86400 seconds since the last check is due, 86399 is not. A stored
    // time ahead of the clock also counts as due, so a clock that was set back can't hold checks
    // off until it catches up. The disabled row would be due by its time, which shows that the
    // setting wins.
    const Row rows[] = {
        {"never checked", std::nullopt, std::nullopt, true},
        {"stored as 0", std::nullopt, true, true},
        {"a day ago", 86400, std::nullopt, true},
        {"a second short of a day", 86399, std::nullopt, false},
        {"in the future", -100, std::nullopt, true},
        {"disabled", std::nullopt, false, false},
    };
    for (const Row& row : rows) {
        CoordinatorFixture fixture;
        // Rows without a value leave the setting unwritten. Two of them expect a check, so
        // automatic checks are on by default.
        if (row.enabled) VeltoUpdateCoordinator::setAutomaticChecksEnabled(*row.enabled, fixture.defaults);
        // Ages are subtracted from the fixture's clock: 86399 gives a time one second short of a
        // day ago, and -100 a time 100 seconds ahead.
        fixture.defaults.set(VeltoUpdateCoordinator::lastAutomaticCheckKey,
                             PropertyList(row.lastCheckAgo ? fixture.clockBase - *row.lastCheckAgo : 0.0));
        auto coordinator = fixture.make();
        coordinator->start();
        // A transport is made when a check begins, so an empty list means that start() left the
        // network alone.
        EXPECT_EQ(!fixture.transports.empty(), row.checks) << row.name;
        if (row.checks) {
            EXPECT_EQ(coordinator->presentation().kind, Kind::checking) << row.name;
            EXPECT_FALSE(coordinator->presentation().isVisible()) << row.name << ": an automatic check stays hidden";
            EXPECT_EQ(fixture.transport().manifestRequests, std::vector<std::string>{testing::manifestAddress});
            // The manifest is still unanswered here, so the time is stored when the check starts,
            // not when it ends.
            EXPECT_EQ(fixture.defaults.object(VeltoUpdateCoordinator::lastAutomaticCheckKey)->real(), fixture.clockBase);
        }
    }
}

// The same steps run for a bundle named .app and for a plain prefix folder. Only the first may
// queue the sweep, and only there does the stale root disappear.
TEST(VeltoUpdateCoordinatorTest, StartQueuesTheSweepOfStaleRootsOnlyForAnUpdatableBundle) {
    for (const std::string name : {"Velto.app", "velto-prefix"}) {
        CoordinatorFixture fixture(name);
        // With automatic checks off, the sweep is the one task the test expects start() to queue,
        // so the count of held tasks is exact.
        VeltoUpdateCoordinator::setAutomaticChecksEnabled(false, fixture.defaults);
        const std::string stale = fixture.folder / "Applications/.velto-update-stale";
        ASSERT_TRUE(VeltoUpdateStorage::makePrivateDirectory(stale));
        ASSERT_TRUE(VeltoUpdateStorage::makeStagingMarker(stale));
        const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
        // Ageing comes after both entries exist, because creating the marker inside the directory
        // sets the directory's modification time to now.
        std::filesystem::last_write_time(stale, old);
        std::filesystem::last_write_time(stale + "/.velto-update-staging", old);
        // Queued work is collected in fixture.held instead of running, so the test can count the
        // tasks first and then run them itself.
        fixture.holdWork = true;
        auto coordinator = fixture.make();
        coordinator->start();
        ASSERT_EQ(fixture.held.size(), name.ends_with(".app") ? 1u : 0u) << name;
        for (auto& task : fixture.held) task();
        EXPECT_EQ(std::filesystem::exists(stale), !name.ends_with(".app")) << name;
    }
}

TEST(VeltoUpdateCoordinatorTest, ACheckRunsThroughDownloadAndVerificationToReady) {
    CoordinatorFixture fixture;
    auto coordinator = fixture.make();
    std::vector<Kind> kinds;
    // Delivery on the posting thread runs the observer during the post, so each entry is the kind
    // at that very change. Later delivery could read a newer kind and lose a step.
    auto observer = fixture.center.addObserver(VeltoUpdateCoordinator::stateDidChange, coordinator.get(),
                                               NotificationCenter::Delivery::postingThread,
                                               [&](const Notification&) { kinds.push_back(coordinator->presentation().kind); });
    coordinator->check(true);
    fixture.answerManifest(fixture.manifestText());
    EXPECT_EQ(coordinator->presentation().kind, Kind::downloading);
    EXPECT_EQ(coordinator->presentation().pillTitle(), "\u2193 " + coordinator->presentation().manifest->formattedSize());
    ASSERT_EQ(fixture.stagingRoots().size(), 1u) << "the staging root lies beside the bundle";

    coordinator->check(true);
    EXPECT_EQ(fixture.transports.size(), 1u) << "a check while downloading is ignored";
    EXPECT_EQ(fixture.transport().archiveRequests, std::vector<std::string>{testing::archiveAddress});

    fixture.deliverArchive();
    EXPECT_EQ(coordinator->presentation().kind, Kind::verifying);
    // The staging result waits in the scheduler; until it runs, the presentation stays at
    // verifying.
    fixture.scheduler->runDue();
    const VeltoUpdatePresentation& ready = coordinator->presentation();
    EXPECT_EQ(ready.kind, Kind::ready);
    EXPECT_EQ(ready.pillTitle(), "\u2713 Ready");
    EXPECT_EQ(ready.message, "It\u2019ll install when you quit Velto.");
    ASSERT_TRUE(coordinator->readyUpdate());
    EXPECT_EQ(fixture.stagingRoots(), std::vector<std::string>{coordinator->readyUpdate()->rootURL});
    // One notification for each change of state, in this order. The ignored check during the
    // download must not add an entry.
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::checking, Kind::downloading, Kind::verifying, Kind::ready}));

    fixture.holdWork = false;
    // Unlike a check during a download, one made in the ready state goes ahead, and it gives up
    // both the staged files and readyUpdate().
    coordinator->check(true);
    EXPECT_TRUE(fixture.stagingRoots().empty()) << "a new check discards the staged update";
    EXPECT_FALSE(coordinator->readyUpdate());
}

TEST(VeltoUpdateCoordinatorTest, EachEndOfACheckShowsItsStateAndReturnsToIdleWhenTransient) {
    struct Row {
        const char* name;
        bool manual;
        // Plays the transport's part once the check has started, up to the end of the check.
        std::function<void(CoordinatorFixture&)> act;
        Kind kind;
        // An empty message means that the text isn't compared, not that it must be empty.
        std::string message;
        std::optional<double> idleAfter; // none: stays
    };
    const auto network = [](CoordinatorFixture& fixture) {
        fixture.transport().manifestCompletion(std::unexpected(VeltoUpdateFailure(FailureKind::network, "No network.")));
    };
    // Makes an action that answers with a changed copy of the fixture's manifest. The change is
    // captured by value because the action runs long after this call has returned.
    const auto withManifest = [](std::function<void(nlohmann::json&)> change) {
        return [change](CoordinatorFixture& fixture) {
            nlohmann::json manifest = fixture.manifest;
            change(manifest);
            fixture.answerManifest(manifest.dump());
        };
    };
    // The installed build is 41, so a manifest offering 41 has nothing newer.
    const auto current = withManifest([](nlohmann::json& manifest) { manifest["build"] = 41; });
    const auto tooNew = withManifest([](nlohmann::json& manifest) { manifest["minimumSystemVersion"] = "99.0"; });
    const std::string glibc = "Velto 1.42 requires glibc 99.0 or newer.";
    // Manual and automatic checks differ for an up-to-date build and a network failure, which an
    // automatic check ends silently in idle. A system that is too old is shown in both cases.
    const Row rows[] = {
        {"manual, current", true, current, Kind::current, "Velto is up to date.", 6.0},
        {"automatic, current", false, current, Kind::idle, "", std::nullopt},
        {"manual, network failure", true, network, Kind::failed, "No network.", 10.0},
        {"automatic, network failure", false, network, Kind::idle, "", std::nullopt},
        {"manual, system too old", true, tooNew, Kind::failed, glibc, 10.0},
        {"automatic, system too old", false, tooNew, Kind::failed, glibc, 10.0},
        {"manual, manifest not JSON", true, [](CoordinatorFixture& fixture) { fixture.answerManifest("{"); },
         Kind::failed, "", 10.0},
        {"download failure", true,
         [](CoordinatorFixture& fixture) {
             fixture.answerManifest(fixture.manifestText());
             fixture.transport().archiveCompletion(
                 std::unexpected(VeltoUpdateFailure(FailureKind::network, "The download stopped.")));
         },
         Kind::failed, "The download stopped.", 10.0},
        {"tampered archive", true,
         [](CoordinatorFixture& fixture) {
             fixture.answerManifest(fixture.manifestText());
             std::string bytes = testing::readFile(fixture.archive);
             // Flipping one bit in the middle keeps the length, so the content alone differs from
             // what was signed.
             bytes[bytes.size() / 2] ^= 1;
             testing::writeFile(fixture.transport().destination, bytes, 0600);
             fixture.transport().archiveCompletion(fixture.transport().destination);
             // Verification reports through the scheduler, so without this the row would still see
             // verifying.
             fixture.scheduler->runDue();
         },
         Kind::failed, "", 10.0},
        {"cancelled", true,
         [](CoordinatorFixture& fixture) { fixture.transport().manifestCompletion(std::unexpected(VeltoUpdateFailure::cancelled())); },
         Kind::idle, "", std::nullopt},
    };
    for (const Row& row : rows) {
        CoordinatorFixture fixture;
        auto coordinator = fixture.make();
        coordinator->check(row.manual);
        row.act(fixture);
        EXPECT_EQ(coordinator->presentation().kind, row.kind) << row.name;
        if (!row.message.empty()) {
            EXPECT_EQ(coordinator->presentation().message, row.message) << row.name;
        }
        EXPECT_TRUE(fixture.stagingRoots().empty()) << row.name << ": no staging root is left";
        if (!row.idleAfter) continue;
        // Brackets the delay from both sides: for 6.0 the state must still stand at 5.99 seconds
        // and be idle at 6.00.
        fixture.scheduler->advance(*row.idleAfter - 0.01);
        EXPECT_EQ(coordinator->presentation().kind, row.kind) << row.name;
        fixture.scheduler->advance(0.01);
        EXPECT_EQ(coordinator->presentation().kind, Kind::idle) << row.name;
    }
}

TEST(VeltoUpdateCoordinatorTest, ABuildWithoutConfigurationIsUnavailableOnlyWhenAsked) {
    for (const bool manual : {true, false}) {
        CoordinatorFixture fixture;
        // Replaces the property list with one that is given no feed address or public key, before
        // the coordinator is made.
        testing::putFile(BundleLayout::infoPropertyList(fixture.installed), testing::infoPropertyList("41"));
        auto coordinator = fixture.make();
        coordinator->check(manual);
        // The missing configuration is noticed before any transport is made, for automatic checks
        // too.
        EXPECT_TRUE(fixture.transports.empty());
        EXPECT_EQ(coordinator->presentation().kind, manual ? Kind::unavailable : Kind::idle);
        if (manual) {
            EXPECT_EQ(coordinator->presentation().message, "Automatic updates are not configured in this build.");
        }
        // Sixty seconds is well past the longest return to idle in the table above, 10 seconds.
        fixture.scheduler->advance(60);
        EXPECT_EQ(coordinator->presentation().kind, manual ? Kind::unavailable : Kind::idle) << "it stays";
    }
}

TEST(VeltoUpdateCoordinatorTest, ACopyOutsideAnAppFolderOrInAReadOnlyFolderCannotReplaceItself) {
    CoordinatorFixture prefix("velto-prefix");
    auto coordinator = prefix.make();
    coordinator->check(false);
    prefix.answerManifest(prefix.manifestText());
    EXPECT_EQ(coordinator->presentation().kind, Kind::unavailable) << "also for an automatic check";
    EXPECT_EQ(coordinator->presentation().message, "Automatic updates are available only from an installed Velto.app.");

    CoordinatorFixture fixture;
    // Stands for a folder the user can't write to. The check still reads the manifest, but ends by
    // offering the download instead of staging anything.
    fixture.fileManager->writable = false;
    auto readOnly = fixture.make();
    // Nothing has been offered yet, and the check that follows must still run normally.
    readOnly->downloadUpdate();
    readOnly->check(true);
    fixture.answerManifest(fixture.manifestText());
    EXPECT_EQ(readOnly->presentation().kind, Kind::downloadAvailable);
    EXPECT_EQ(readOnly->presentation().message,
              "This copy cannot replace itself automatically. Download the update instead.");
    EXPECT_TRUE(fixture.stagingRoots().empty());
    fixture.scheduler->advance(60);
    EXPECT_EQ(readOnly->presentation().kind, Kind::downloadAvailable) << "until the next check";
}

TEST(VeltoUpdateCoordinatorTest, DownloadProgressIsPublishedAtMostEveryTenthOfASecondAndAlwaysAtTheEnd) {
    CoordinatorFixture fixture;
    auto coordinator = fixture.make();
    coordinator->check(true);
    fixture.answerManifest(fixture.manifestText());
    const uint64_t size = fixture.manifest["size"];
    std::vector<uint64_t> published;
    // Added after the manifest is answered, so the changes to checking and downloading aren't
    // counted.
    auto observer = fixture.center.addObserver(VeltoUpdateCoordinator::stateDidChange, coordinator.get(),
                                               NotificationCenter::Delivery::postingThread,
                                               [&](const Notification&) { published.push_back(coordinator->presentation().downloadedBytes); });
    // Fifty reports 0.01 seconds apart span half a second. At one publication per tenth that is
    // about five, plus the final count; the bounds of 5 and 7 leave room for where the first one
    // falls.
    for (uint64_t step = 1; step <= 50; ++step) {
        fixture.transport().progress(step, size);
        fixture.scheduler->advance(0.01);
    }
    fixture.transport().progress(size, size);
    ASSERT_GE(published.size(), 5u);
    EXPECT_LE(published.size(), 7u);
    EXPECT_EQ(published.back(), size) << "the final count is always published";
}

TEST(VeltoUpdateCoordinatorTest, AStagingResultOfAnOlderCheckPublishesNothing) {
    CoordinatorFixture fixture;
    auto coordinator = fixture.make();
    fixture.holdWork = true;
    coordinator->check(true);
    fixture.answerManifest(fixture.manifestText());
    fixture.deliverArchive();
    ASSERT_EQ(fixture.held.size(), 1u);
    fixture.held.front()(); // stages, then posts its result to the main thread
    // The first result is now waiting in the scheduler. Going back to idle lets the next check()
    // begin a new check instead of meeting one in progress.
    coordinator->setPresentationForTesting(VeltoUpdatePresentation::idlePresentation());
    coordinator->check(true);
    // Taken after the second check has posted its own change, so any increase comes from the old
    // result.
    const int posts = fixture.posts;
    fixture.scheduler->runDue();
    EXPECT_EQ(coordinator->presentation().kind, Kind::checking);
    EXPECT_EQ(fixture.posts, posts);
    // The outdated result must also remove the root it staged, or the folder would stay beside the
    // bundle.
    EXPECT_TRUE(fixture.stagingRoots().empty());
}

TEST(VeltoUpdateCoordinatorTest, DownloadUpdateOpensOnlyTheOfferedHttpsAddress) {
    CoordinatorFixture fixture;
    // An unwritable folder makes the check end in downloadAvailable, the state in which there is
    // an address to open.
    fixture.fileManager->writable = false;
    auto coordinator = fixture.make();
    auto* recorder = new UrlRecorder;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), recorder, "open");
    coordinator->downloadUpdate();
    coordinator->check(true);
    coordinator->downloadUpdate();
    EXPECT_TRUE(recorder->opened.empty()) << "nothing while checking";
    fixture.answerManifest(fixture.manifestText());
    coordinator->downloadUpdate();
    // Unregistered before the recorder is deleted, so that QDesktopServices keeps no pointer to
    // it.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(recorder->opened, std::vector<QUrl>{QUrl(testing::archiveAddress)});
    delete recorder;
}

TEST(VeltoUpdateCoordinatorDeathTest, ACheckOffTheMainThreadStopsTheProcess) {
    // Forked after the fixture is made, so that only this process removes its folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    CoordinatorFixture fixture;
    auto coordinator = fixture.make();
    // The thread starts inside the forked child, and the pattern is matched against the child's
    // stderr. If check() returned, join() would too, and the test would fail because nothing died.
    EXPECT_DEATH(std::thread([&] { coordinator->check(true); }).join(), "check called off the main thread");
}

} // namespace
} // namespace velto

#include "VeltoUpdateCoordinatorTests.moc"
