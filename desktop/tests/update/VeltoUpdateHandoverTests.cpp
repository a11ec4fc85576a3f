/*
 * Follows a staged update from the moment the application quits to the next launch that reports
 * how the install went. A fixture brings a coordinator to a ready update, the quit writes a
 * handoff file into the staging root and starts a helper from the installed bundle, and the root
 * then belongs to that helper. When no helper runs, the coordinator itself stores a failed result
 * and removes the root. The result path comes from a static function and not from a fixture
 * object, so a second coordinator can pick up what the first one left there.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <sstream>
#include <thread>

#include "desktop/tests/update/UpdateCoordinatorSupport.hpp"
#include "desktop/update/VeltoUpdateCoordinator.hpp"
#include "desktop/updatecore/VeltoUpdateInstallHandoff.hpp"
#include "desktop/updatecore/VeltoUpdateInstallResult.hpp"

namespace velto {
namespace {

using testing::CoordinatorFixture;
using Kind = VeltoUpdatePresentationKind;
using Outcome = VeltoUpdateInstallResult::Outcome;

// A stand-in helper that records its arguments, its session and its open
// descriptors next to itself.
constexpr const char* recordingHelper = "#!/bin/sh\n"
                                        "here=$(dirname \"$0\")\n"
                                        "printf '%s\\n' \"$@\" > \"$here/arguments.tmp\"\n"
                                        "ls /proc/$$/fd > \"$here/descriptors\"\n"
                                        "cut -d' ' -f6 /proc/$$/stat > \"$here/session\"\n"
                                        "echo $$ > \"$here/pid\"\n"
                                        "mv \"$here/arguments.tmp\" \"$here/arguments\"\n";

// Puts the helper into the bundle and seals it again.
void installHelper(const std::string& bundle, const std::string& script = recordingHelper) {
    // The mode makes the script executable. Sealing has to follow the write, because the seal is
    // made over the bundle with the helper already in it.
    testing::putFile(BundleLayout::updaterHelper(bundle), script, 0755);
    ASSERT_TRUE(VeltoCodeIdentityRecord::seal(bundle, "com.tessarwick.velto", "ABCDE12345"));
}

// Gives an empty optional when the handoff cannot be read, so a test can assert on it before it
// looks at fields. The value is copied out and does not depend on the object that the read
// returned.
std::optional<VeltoUpdateInstallHandoff> handoffIn(const std::string& root) {
    const auto handoff = VeltoUpdateStorage::read<VeltoUpdateInstallHandoff>(root + "/install-handoff.json", 65536);
    return handoff ? std::optional(*handoff) : std::nullopt;
}

// Reads the file afresh on each call and leaves it in place, so a test can ask repeatedly without
// using up the result that a later start() has to find.
std::optional<VeltoUpdateInstallResult> storedResult() {
    const auto result = VeltoUpdateStorage::read<VeltoUpdateInstallResult>(CoordinatorFixture::resultPath(), 65536);
    return result ? std::optional(*result) : std::nullopt;
}

void writeResult(const VeltoUpdateInstallResult& result) {
    // A failed ASSERT leaves this function only. The calling test runs on, although it is already
    // marked as failed.
    ASSERT_TRUE(VeltoUpdateStorage::write(result, CoordinatorFixture::resultPath()));
}

// Covers three quits that must not launch a helper: with nothing found, in the middle of a
// download, and with a ready update whose box is off. The last one uses a fixture of its own
// because the abandoned download keeps a staging root in the first.
TEST(VeltoUpdateHandoverTest, QuittingWithoutAStagedUpdateOrWithTheBoxOffStartsNothing) {
    CoordinatorFixture fixture;
    installHelper(fixture.installed);
    auto idle = fixture.make();
    idle->applicationWillTerminate();

    auto downloading = fixture.make();
    downloading->check(true);
    // Just the manifest is answered, so the coordinator is caught after it has made a staging root
    // but before an update is ready.
    fixture.answerManifest(fixture.manifestText());
    downloading->applicationWillTerminate();
    EXPECT_EQ(fixture.stagingRoots().size(), 1u) << "a download in progress is abandoned as it is";

    CoordinatorFixture declined;
    installHelper(declined.installed);
    auto coordinator = declined.make();
    declined.checkToReady(*coordinator);
    ASSERT_TRUE(coordinator->readyUpdate());
    // With the box off, the quit discards the staged update: the root is deleted and readyUpdate
    // is cleared, yet no failed result is stored, since nothing was attempted.
    coordinator->toggleInstallWhenQuitting(false);
    coordinator->applicationWillTerminate();
    EXPECT_TRUE(declined.stagingRoots().empty());
    EXPECT_FALSE(coordinator->readyUpdate());
    EXPECT_TRUE(fixture.launches.empty());
    EXPECT_TRUE(declined.launches.empty());
    EXPECT_FALSE(std::filesystem::exists(CoordinatorFixture::resultPath()));
}

TEST(VeltoUpdateHandoverTest, QuittingHandsTheStagedUpdateToTheHelperOnce) {
    CoordinatorFixture fixture;
    installHelper(fixture.installed);
    // A file is placed at the result path first, so that its absence at the end proves a removal
    // and not merely that nothing was written.
    testing::writeFile(CoordinatorFixture::resultPath(), "{}", 0600);
    // Starts a harmless program in place of the helper. The launch succeeds, so the coordinator
    // takes the success path, while the handoff file stays untouched for the checks below. The
    // recorded launch is still the one the coordinator asked for.
    fixture.launcher = [](const Process::Launch&) {
        Process::Launch stand;
        stand.executable = "/bin/true";
        return Process::launch(stand);
    };
    auto coordinator = fixture.make();
    fixture.checkToReady(*coordinator);
    ASSERT_TRUE(coordinator->readyUpdate());
    // Copied, because the quit clears readyUpdate while its paths are still needed for the
    // comparisons.
    const VeltoStagedUpdate update = *coordinator->readyUpdate();
    coordinator->applicationWillTerminate();
    // The second call must find nothing left to hand over, which the launch count of one confirms.
    coordinator->applicationWillTerminate();

    ASSERT_EQ(fixture.launches.size(), 1u);
    const Process::Launch& launch = fixture.launches.front();
    EXPECT_EQ(launch.executable, BundleLayout::updaterHelper(fixture.installed));
    EXPECT_EQ(launch.arguments, (std::vector<std::string>{update.rootURL + "/install-handoff.json", "4242"}));
    EXPECT_EQ(launch.grouping, Process::Grouping::newSession);
    EXPECT_FALSE(launch.environment) << "the environment is inherited";
    const auto handoff = handoffIn(update.rootURL);
    ASSERT_TRUE(handoff);
    EXPECT_EQ(handoff->targetPath, fixture.installed);
    EXPECT_EQ(handoff->stagedApplicationPath, update.applicationURL);
    EXPECT_EQ(handoff->resultPath, CoordinatorFixture::resultPath());
    EXPECT_EQ(handoff->build, 42u);
    EXPECT_EQ(handoff->version, "1.42");
    // A plain quit must not reopen the application. The confirmed restart further down expects
    // true in the same field.
    EXPECT_FALSE(handoff->relaunch);
    // This is the first line of the notes: "Faster opening.\nFixes a crash." is cut at the line
    // break, while the notes field keeps both lines.
    EXPECT_EQ(handoff->firstNoteLine, "Faster opening.");
    EXPECT_EQ(handoff->notes, "Faster opening.\nFixes a crash.");
    EXPECT_FALSE(std::filesystem::exists(CoordinatorFixture::resultPath())) << "an older result is removed";
    EXPECT_EQ(fixture.stagingRoots(), std::vector<std::string>{update.rootURL}) << "the root belongs to the helper";
    EXPECT_FALSE(coordinator->readyUpdate());
}

// Keeps the fixture's default launcher, under which the attempt is recorded but fails. The
// coordinator then has to clean up for itself, as no helper has taken over the root.
TEST(VeltoUpdateHandoverTest, AHelperThatCannotStartLeavesAFailedResultAndNoRoot) {
    CoordinatorFixture fixture;
    installHelper(fixture.installed);
    auto coordinator = fixture.make();
    fixture.checkToReady(*coordinator);
    ASSERT_TRUE(coordinator->readyUpdate());
    coordinator->applicationWillTerminate();
    coordinator->applicationWillTerminate();
    EXPECT_EQ(fixture.launches.size(), 1u) << "at most one attempt, also after a failure";
    const auto result = storedResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, Outcome::failed);
    EXPECT_EQ(result->message, "Velto could not start its installer helper.");
    EXPECT_EQ(result->version, "1.42");
    EXPECT_TRUE(fixture.stagingRoots().empty());
}

// No helper is installed here, so the coordinator has to give up before it reaches the launcher.
// The second half starts another coordinator on the same fixture to play the next launch.
TEST(VeltoUpdateHandoverTest, AMissingHelperWritesAFailedResultThatTheNextLaunchShows) {
    CoordinatorFixture fixture;
    auto coordinator = fixture.make();
    fixture.checkToReady(*coordinator);
    coordinator->applicationWillTerminate();
    EXPECT_TRUE(fixture.launches.empty());
    EXPECT_TRUE(fixture.stagingRoots().empty());
    ASSERT_TRUE(storedResult());
    EXPECT_EQ(storedResult()->message, "Velto's installer helper is missing.");
    EXPECT_EQ(storedResult()->build, 42u);

    // Must be set before start(), so that no automatic check begins and replaces the failed
    // presentation under test.
    VeltoUpdateCoordinator::setAutomaticChecksEnabled(false, fixture.defaults);
    auto next = fixture.make();
    next->start();
    EXPECT_EQ(next->presentation(),
              (VeltoUpdatePresentation{Kind::failed, std::nullopt, "Velto's installer helper is missing.", 0, false}));
    EXPECT_FALSE(std::filesystem::exists(CoordinatorFixture::resultPath()));
    fixture.scheduler->advance(60);
    EXPECT_EQ(next->presentation().kind, Kind::failed) << "a failed install stays until the next check";
}

TEST(VeltoUpdateHandoverTest, RestartNowAsksForTheReviewAndRelaunchesOnlyWhenConfirmed) {
    CoordinatorFixture fixture;
    installHelper(fixture.installed);
    auto coordinator = fixture.make();
    int reviews = 0;
    bool answer = false;
    int terminations = 0;
    // The review hook answers at once with the current value of answer. As that is captured by
    // reference, the same hook first cancels and later confirms. The second hook plays the
    // application's quit; without its call to applicationWillTerminate, a confirmed restart would
    // hand nothing over.
    coordinator->setShellHooks(
        [&](const std::string& title, std::function<void(bool)> done) {
            ++reviews;
            EXPECT_EQ(title, "Restart Velto");
            done(answer);
        },
        [&] {
            ++terminations;
            coordinator->applicationWillTerminate();
        });
    coordinator->restartNow();
    EXPECT_EQ(reviews, 0) << "nothing is ready";

    fixture.checkToReady(*coordinator);
    const std::string root = coordinator->readyUpdate()->rootURL;
    // Turning the box off first shows two things: a cancelled review does not turn it back on, and
    // a confirmed restart installs even though the box was off.
    coordinator->toggleInstallWhenQuitting(false);
    coordinator->restartNow();
    EXPECT_EQ(reviews, 1);
    EXPECT_EQ(terminations, 0);
    EXPECT_FALSE(coordinator->installWhenQuitting()) << "a cancelled review keeps the choice";
    ASSERT_TRUE(coordinator->readyUpdate());

    answer = true;
    fixture.launcher = [](const Process::Launch& launch) { return Process::launch(launch); };
    coordinator->restartNow();
    EXPECT_EQ(terminations, 1);
    ASSERT_EQ(fixture.launches.size(), 1u);
    EXPECT_TRUE(handoffIn(root)->relaunch);
    EXPECT_FALSE(coordinator->readyUpdate());
    EXPECT_EQ(fixture.stagingRoots(), std::vector<std::string>{root}) << "the root now belongs to the helper";
}

TEST(VeltoUpdateHandoverTest, TheHelperRunsInItsOwnSessionWithOnlyTheStandardDescriptors) {
    CoordinatorFixture fixture;
    installHelper(fixture.installed);
    auto coordinator = fixture.make();
    fixture.launcher = [](const Process::Launch& launch) { return Process::launch(launch); };
    fixture.checkToReady(*coordinator);
    const std::string root = coordinator->readyUpdate()->rootURL;
    const int opened = ::open("/dev/null", O_RDONLY); // without O_CLOEXEC
    // dup2 leaves close-on-exec unset on the new descriptor, so a plain exec would pass it on. The
    // fixed number 57 lets the test look for it by name in the helper's listing.
    const int inherited = ::dup2(opened, 57);
    ASSERT_EQ(inherited, 57);
    coordinator->applicationWillTerminate();
    ::close(inherited);
    ::close(opened);

    const std::string folder = std::filesystem::path(BundleLayout::updaterHelper(fixture.installed)).parent_path();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The script renames its arguments file into place as its last step. Once that name exists,
    // the session, pid and descriptor files are complete too. The deadline turns a helper that
    // never runs into a failed assertion instead of a hang.
    while (!std::filesystem::exists(folder + "/arguments") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(std::filesystem::exists(folder + "/arguments"));
    EXPECT_EQ(testing::readFile(folder + "/arguments"), root + "/install-handoff.json\n4242\n");
    // The script takes the sixth field of its stat entry, which is the session ID. It equals the
    // process ID only when the process leads its session.
    EXPECT_EQ(testing::readFile(folder + "/session"), testing::readFile(folder + "/pid")) << "it leads its own session";
    std::istringstream descriptors(testing::readFile(folder + "/descriptors"));
    std::set<std::string> listed;
    for (std::string descriptor; descriptors >> descriptor;) listed.insert(descriptor);
    // The set is not compared as a whole, because the shell may hold descriptors of its own, such
    // as the script it is reading.
    EXPECT_TRUE(listed.contains("0") && listed.contains("1") && listed.contains("2"));
    EXPECT_FALSE(listed.contains("57")) << "a descriptor opened without close-on-exec does not reach the helper";
    EXPECT_FALSE(std::filesystem::exists(CoordinatorFixture::resultPath()));
}

TEST(VeltoUpdateHandoverTest, TheLastInstallsResultIsReadOnceAndRemoved) {
    struct Row {
        const char* name;
        std::function<void()> write;
        Kind kind;
        std::string message;
        std::optional<VeltoUpdateLaunchNotice> notice;
    };
    // Only a failed outcome carries a message. The version stays "1.41" for each build, so a
    // difference between rows comes from the build number, the outcome or the schema.
    const auto result = [](Outcome outcome, uint64_t build, int64_t schema = 1) {
        auto value = VeltoUpdateInstallResult::make(outcome, build, "1.41", "Faster opening.", "Faster opening.\nMore.",
                                                    outcome == Outcome::failed ? "The swap failed." : "");
        value.schema = schema;
        return value;
    };
    const std::string unreadable = "Velto could not read its updater result.";
    // Builds 41 and 40 differ in nothing else, and only 41 yields a notice, as it matches the
    // running build. The schema 2 row holds a failure for that same build and still shows nothing,
    // so the schema is judged before the outcome. A file that cannot be accepted at all is
    // reported as a failure instead of being ignored.
    const Row rows[] = {
        {"installed, this build", [&] { writeResult(result(Outcome::installed, 41)); }, Kind::idle, "",
         VeltoUpdateLaunchNotice{"1.41", "Faster opening.", "Faster opening.\nMore."}},
        {"installed, another build", [&] { writeResult(result(Outcome::installed, 40)); }, Kind::idle, "", std::nullopt},
        {"schema 2", [&] { writeResult(result(Outcome::failed, 41, 2)); }, Kind::idle, "", std::nullopt},
        {"failed", [&] { writeResult(result(Outcome::failed, 42)); }, Kind::failed, "The swap failed.", std::nullopt},
        {"not JSON", [] { testing::writeFile(CoordinatorFixture::resultPath(), "not json", 0600); }, Kind::failed,
         unreadable, std::nullopt},
        {"readable by others", [&] {
             // The content is valid and was written the normal way; the added read bits for group
             // and others alone make it unreadable to the coordinator.
             writeResult(result(Outcome::installed, 41));
             ::chmod(CoordinatorFixture::resultPath().c_str(), 0644);
         }, Kind::failed, unreadable, std::nullopt},
        {"65537 bytes", [] { testing::writeFile(CoordinatorFixture::resultPath(), std::string(65537, ' '), 0600); },
         Kind::failed, unreadable, std::nullopt},
        {"a FIFO", [] { ASSERT_EQ(::mkfifo(CoordinatorFixture::resultPath().c_str(), 0600), 0); }, Kind::failed,
         unreadable, std::nullopt},
    };
    for (const Row& row : rows) {
        CoordinatorFixture fixture;
        VeltoUpdateCoordinator::setAutomaticChecksEnabled(false, fixture.defaults);
        // The file has to be in place before start(), which reads it once and removes it, whatever
        // it holds.
        row.write();
        auto coordinator = fixture.make();
        coordinator->start();
        EXPECT_EQ(coordinator->presentation().kind, row.kind) << row.name;
        EXPECT_EQ(coordinator->presentation().message, row.message) << row.name;
        EXPECT_EQ(coordinator->claimLaunchNotice(), row.notice) << row.name;
        EXPECT_FALSE(coordinator->claimLaunchNotice()) << row.name << ": handed out once";
        // symlink_status does not follow links, so even a dangling link left at the path would
        // count as still there.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(CoordinatorFixture::resultPath())))
            << row.name;
    }
}

} // namespace
} // namespace velto
