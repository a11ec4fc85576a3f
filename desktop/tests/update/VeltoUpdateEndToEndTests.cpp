// Whole updates over loopback HTTPS: the real transport, stager, identity
// check, hand-over and update helper.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "desktop/tests/update/UpdateCoordinatorSupport.hpp"
#include "desktop/tests/updatecore/UpdateRegistrationSupport.hpp"
#include "desktop/updatecore/VeltoBoundedUpdateTransport.hpp"
#include "desktop/updatecore/VeltoUpdateInstallResult.hpp"
#include "platform/tests/net/TlsTestServer.hpp"
#include "platform/tests/process/ProcessTestSupport.hpp"

namespace velto {
namespace {

using testing::TlsTestAnswer;
using testing::TlsTestServer;
using Kind = VeltoUpdatePresentationKind;

// Builds a complete HTTP/1.1 answer. Each header passed in has to end with its own CRLF, since
// Content-Length follows directly; the length is taken from the body, so the two can't disagree.
std::string response(const std::string& status, const std::string& headers, const std::string& body = {}) {
    return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// Builds 41 and 42 of a registrable application, the signed archive of 42
// and a server for the feed; the helper and the data folder are real.
struct EndToEnd : testing::CoordinatorFixture {
    std::string candidate = folder / "candidate/Velto.app";
    // Handed to the relaunched program through the environment. The tests take a file at this path
    // as the sign that a relaunch took place.
    std::string record = folder / "relaunch-record";
    // The file sent for the archive address. A test can point it elsewhere without touching the
    // signed original.
    std::string served = archive;
    // Called for each manifest request, so a test may still edit the manifest, or replace this
    // function, after the server has started.
    std::function<std::string()> manifestResponse = [this] { return response("200 OK", "", manifest.dump()); };
    // Declared after the members that answer() reads, so it is destroyed before them.
    std::unique_ptr<TlsTestServer> server;

    // The addresses are set first because makeApplication() writes the feed into each bundle, and
    // the archive is written last because it is made from the finished candidate. A different
    // candidateTeam gives an update whose team doesn't match the installed one.
    explicit EndToEnd(const std::string& candidateTeam = "ABCDE12345") {
        feed = std::string("https://") + TlsTestServer::host + "/update/manifest.json";
        archiveURL = std::string("https://") + TlsTestServer::host + "/update/Velto.zip";
        std::filesystem::remove_all(installed);
        std::filesystem::remove_all(candidate);
        makeApplication(installed, "41", "ABCDE12345");
        makeApplication(candidate, "42", candidateTeam);
        writeArchive(candidate);
        ::setenv("VELTO_RELAUNCH_RECORD", record.c_str(), 1);
        server = std::make_unique<TlsTestServer>([this](const std::string& request) { return answer(request); });
        // Replaces the hand-driven transport with the real one. Its callbacks go through the
        // fixture's scheduler, so they run only while a test pumps it, as await() does.
        transportFactory = [this] {
            return std::make_shared<VeltoBoundedUpdateTransport>(server->session(), MainQueue(scheduler));
        };
        // Really starts the helper process instead of only recording the launch.
        launcher = [](const Process::Launch& launch) { return Process::launch(launch); };
    }

    void makeApplication(const std::string& path, const std::string& build, const std::string& team) {
        testing::makeRegistrableBundle(path, build, VELTO_RELAUNCH_PROBE, team);
        testing::putCopy(BundleLayout::updaterHelper(path), VELTO_UPDATER_BINARY, 0755);
        // The version is derived from the build: 42 becomes "1.42", the version the launch notice
        // shows later.
        testing::putFile(BundleLayout::infoPropertyList(path),
                         testing::infoPropertyList(build, "1." + build,
                                                   {{"VeltoUpdateManifestURL", PropertyList(feed)},
                                                    {"VeltoUpdatePublicKey",
                                                     PropertyList(VeltoUpdateBase64::encode(publicKey))}}));
        // Sealed last, once the helper and the property list are in place. ASSERT_TRUE leaves only
        // this function, so after a failure the constructor carries on with an unsealed bundle.
        ASSERT_TRUE(VeltoCodeIdentityRecord::seal(path, "com.tessarwick.velto", team));
    }

    TlsTestAnswer answer(const std::string& request) {
        // The space after the path makes the match exact: a longer path or a query falls through
        // to the 404.
        if (request.starts_with("GET /update/manifest.json ")) return {{manifestResponse()}, {}, {}, false};
        if (request.starts_with("GET /update/Velto.zip ")) {
            // Measured at each request, so the stated length fits whichever file served names at
            // that moment.
            const auto size = std::filesystem::file_size(served);
            return {{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\nConnection: close\r\n\r\n"},
                    {},
                    served,
                    false};
        }
        // Also covers the redirect's target, so a client that followed it would end with a
        // different error from the one expected.
        return {{response("404 Not Found", "")}, {}, {}, false};
    }

    // Runs the main queue until `done()` holds.
    template <typename Condition> bool await(Condition done, int seconds = 60) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            // Runs on the test's own thread, so network results arrive between two looks at the
            // condition and not during one.
            scheduler->runDue();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Asked once more, so a condition that came true in the last round still counts after the
        // deadline. It may therefore be called again after returning true.
        return done();
    }
    // Waits for the check to leave its three working states. Idle counts as settled, so calling
    // this before check() would return true at once.
    bool settles(VeltoUpdateCoordinator& coordinator) {
        return await([&] {
            const Kind kind = coordinator.presentation().kind;
            return kind != Kind::checking && kind != Kind::downloading && kind != Kind::verifying;
        });
    }

    // Reads the bundle from disk at each call and so sees what the helper has put there. 0 means
    // that no build could be read.
    uint64_t installedBuild() const {
        return VeltoUpdateCoordinator::installedBuild(MainBundle::forExecutable(BundleLayout::executable(installed)))
            .value_or(0);
    }
    // Everything beside the installed bundle but the bundle.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(std::filesystem::path(installed).parent_path()))
            if (item.path() != installed) names.push_back(item.path().filename());
        return names;
    }

    // A sleeping child stands for the application the helper waits for.
    std::optional<Process> application;
    // A coordinator with the stand-in's pid, checked to ready over the network.
    std::unique_ptr<VeltoUpdateCoordinator> readyCoordinator() {
        // Sleeps for 600 seconds, far longer than the 60-second waits, so it doesn't end by itself
        // before quit().
        auto child = Process::launch(testing::command("/bin/sleep", {"600"}));
        if (!child) return nullptr;
        application.emplace(std::move(*child));
        // Set before make(), so that the coordinator gets the child's pid and the helper waits for
        // the child, not for the test process.
        processIdentifier = application->processIdentifier();
        auto coordinator = make();
        coordinator->check(true);
        if (!settles(*coordinator) || coordinator->presentation().kind != Kind::ready) return nullptr;
        return coordinator;
    }
    // A test that stops early leaves the child asleep; it is killed and reaped here. After quit()
    // it is no longer running and nothing is done.
    ~EndToEnd() {
        if (application && application->isRunning()) {
            application->kill();
            application->waitUntilExit();
        }
    }
    // The helper has written its result and left nothing beside the bundle.
    bool helperFinished() const {
        // Both halves are needed: the folder is also empty of leftovers before anything is staged,
        // and the result file says nothing about the cleaning up.
        return std::filesystem::exists(testing::CoordinatorFixture::resultPath()) && leftovers().empty();
    }
    // The application ends once the helper runs.
    void quit() {
        // Needs a child from readyCoordinator(). Waiting also reaps it; until then its pid would
        // live on as a zombie, and the helper could take the application for still running.
        application->terminate();
        application->waitUntilExit();
    }
};

TEST(VeltoUpdateEndToEndTest, AnUpdateIsDownloadedStagedInstalledAtQuitAndReportedAtTheNextLaunch) {
    EndToEnd fixture;
    auto coordinator = fixture.readyCoordinator();
    ASSERT_TRUE(coordinator);
    EXPECT_EQ(coordinator->presentation().pillTitle(), "\u2713 Ready");
    ASSERT_EQ(fixture.stagingRoots().size(), 1u) << "the staging root lies beside the bundle";

    // Hands the staged update to the helper, which has to outwait the sleeping child before it can
    // replace the bundle.
    coordinator->applicationWillTerminate();
    ASSERT_EQ(fixture.launches.size(), 1u);
    fixture.quit();

    ASSERT_TRUE(fixture.await([&] { return fixture.helperFinished(); }))
        << "no staging root or rollback copy is left";
    EXPECT_EQ(fixture.installedBuild(), 42u);
    // The desktop entry must name the executable at the installed path, not one in the staging
    // root.
    EXPECT_EQ(testing::keyValue(testing::readFile(fixture.folder / "data/applications/com.tessarwick.velto.desktop"),
                                "TryExec"),
              BundleLayout::executable(fixture.installed));

    // Keeps start() from beginning a new check, so the presentation stays idle and only the stored
    // result is handled.
    VeltoUpdateCoordinator::setAutomaticChecksEnabled(false, fixture.defaults);
    auto relaunched = fixture.make();
    relaunched->start();
    // The notice carries the version, the first line of the notes and the full notes. It can be
    // claimed once; the second claim comes back empty.
    EXPECT_EQ(relaunched->claimLaunchNotice(), (VeltoUpdateLaunchNotice{"1.42", "Faster opening.",
                                                                        "Faster opening.\nFixes a crash."}));
    EXPECT_FALSE(relaunched->claimLaunchNotice());
    EXPECT_EQ(relaunched->presentation(), VeltoUpdatePresentation::idlePresentation());
    EXPECT_FALSE(std::filesystem::exists(testing::CoordinatorFixture::resultPath()));
    EXPECT_FALSE(std::filesystem::exists(fixture.record)) << "no relaunch was asked for";
}

TEST(VeltoUpdateEndToEndTest, RestartNowRelaunchesTheNewBuild) {
    EndToEnd fixture;
    auto coordinator = fixture.readyCoordinator();
    ASSERT_TRUE(coordinator);
    // The first hook stands for the shell agreeing to close, the second for its quit. Both run
    // inside restartNow(), so the helper has been launched by the time it returns.
    coordinator->setShellHooks([](const std::string&, std::function<void(bool)> done) { done(true); },
                               [&] { coordinator->applicationWillTerminate(); });
    coordinator->restartNow();
    ASSERT_EQ(fixture.launches.size(), 1u);
    fixture.quit();
    // The record comes from the relaunched program and the result from the helper, so each is
    // awaited separately.
    ASSERT_TRUE(fixture.await([&] { return std::filesystem::exists(fixture.record); }));
    ASSERT_TRUE(fixture.await([&] { return fixture.helperFinished(); }));
    EXPECT_EQ(fixture.installedBuild(), 42u);
}

TEST(VeltoUpdateEndToEndTest, FailuresEndTheCheckWithTheirSentences) {
    struct Row {
        const char* name;
        bool manual;
        // Runs with the server already up but before the check, which is early enough because
        // answers are built at each request.
        std::function<void(EndToEnd&)> arrange;
        Kind kind;
        std::string message;
    };
    const std::string redirected = "Velto's update server redirected a request; direct HTTPS URLs are required.";
    const auto redirect = [](EndToEnd& fixture) {
        fixture.manifestResponse = [] {
            return response("302 Found", "Location: https://" + std::string(TlsTestServer::host) + "/elsewhere\r\n");
        };
    };
    const Row rows[] = {
        {"tampered archive", true,
         [](EndToEnd& fixture) {
             // The changed copy goes to a new file, so the manifest still describes the original.
             // With one bit flipped the size is the same, and the signature is what fails.
             fixture.served = fixture.folder / "tampered.zip";
             std::string bytes = testing::readFile(fixture.archive);
             bytes[bytes.size() / 2] ^= 1;
             testing::writeFile(fixture.served, bytes, 0644);
         },
         Kind::failed, "The update archive failed Ed25519 verification."},
        {"redirect, manual", true, redirect, Kind::failed, redirected},
        {"redirect, automatic", false, redirect, Kind::idle, ""},
        {"manifest of the installed build", true,
         [](EndToEnd& fixture) { fixture.manifest["build"] = 41; }, Kind::current, "Velto is up to date."},
    };
    for (const Row& row : rows) {
        EndToEnd fixture;
        row.arrange(fixture);
        auto coordinator = fixture.make();
        coordinator->check(row.manual);
        ASSERT_TRUE(fixture.settles(*coordinator)) << row.name;
        EXPECT_EQ(coordinator->presentation().kind, row.kind) << row.name;
        EXPECT_EQ(coordinator->presentation().message, row.message) << row.name;
        EXPECT_TRUE(fixture.stagingRoots().empty()) << row.name;
        if (row.kind == Kind::current) {
            // Moves the scheduler's clock by the six seconds a manual "up to date" stays on show,
            // without really waiting.
            fixture.scheduler->advance(6);
            EXPECT_EQ(coordinator->presentation().kind, Kind::idle) << row.name;
        }
    }

    // Kept out of the table because the team is fixed in the constructor, before a row could
    // arrange anything. The archive itself is properly signed, so the check gets as far as
    // comparing identities.
    EndToEnd otherTeam("ZZZZZ99999");
    auto coordinator = otherTeam.make();
    coordinator->check(true);
    ASSERT_TRUE(otherTeam.settles(*coordinator));
    EXPECT_EQ(coordinator->presentation().kind, Kind::failed);
    EXPECT_TRUE(coordinator->presentation().message.starts_with("The update was not signed by the installed Velto identity."))
        << coordinator->presentation().message;
    EXPECT_TRUE(otherTeam.stagingRoots().empty());
}

} // namespace
} // namespace velto
