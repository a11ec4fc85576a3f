/*
 * Sets up what the update coordinator's tests need: an installed build 41, a signed archive of
 * build 42 with its manifest, and a coordinator that reaches the outside through fakes.
 * CoordinatorFixture creates the keys and bundles, and make() connects the coordinator's
 * transport, clock, work queue, file manager and helper launch to the fixture. Transport
 * operations stay open until the test completes them with answerManifest or deliverArchive, and
 * queued work waits for the manual scheduler. The usual order is make, check, answerManifest,
 * deliverArchive, then runDue, as in checkToReady.
 */
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sodium.h>

#include "desktop/tests/updatecore/UpdateBundleSupport.hpp"
#include "desktop/update/VeltoUpdateCoordinator.hpp"
#include "desktop/updatecore/VeltoUpdateArchiveStager.hpp"
#include "desktop/updatecore/VeltoUpdateBase64.hpp"
#include "desktop/updatecore/VeltoUpdateStorage.hpp"
#include "platform/defaults/UserDefaults.hpp"
#include "platform/dispatch/MainQueue.hpp"
#include "platform/dispatch/ManualScheduler.hpp"
#include "platform/files/FileManager.hpp"
#include "platform/notifications/NotificationCenter.hpp"
#include "platform/tests/TestFolder.hpp"
#include "platform/tests/ShellCommand.hpp"

namespace velto::testing {

// Qt allows one application object per process and keeps referring to argc and argv, which is why
// these are static. The object is deliberately not deleted, so later fixtures find it through
// instance().
inline void ensureApplication() {
    static int argc = 1;
    static char name[] = "velto_desktop_update_tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QApplication(argc, argv);
}

// A transport whose operations wait for the test to finish them.
class FakeTransport final : public VeltoUpdateTransporting {
public:
    std::vector<std::string> manifestRequests;
    std::vector<std::string> archiveRequests;
    std::string destination;
    // The latest request's completion replaces the one before. Answering does not clear it, so a
    // test can also answer late, after a cancel, or twice.
    ManifestCompletion manifestCompletion;
    ArchiveCompletion archiveCompletion;
    Progress progress;
    int cancels = 0;

    void fetchManifest(const std::string& url, ManifestCompletion completion) override {
        manifestRequests.push_back(url);
        manifestCompletion = std::move(completion);
    }
    // The size argument is ignored and nothing is written to `to`; the test has to put a file
    // there before it reports success.
    void downloadArchive(const std::string& url, uint64_t, const std::string& to, Progress onProgress,
                         ArchiveCompletion completion) override {
        archiveRequests.push_back(url);
        destination = to;
        progress = std::move(onProgress);
        archiveCompletion = std::move(completion);
    }
    // Counts the call and leaves the stored completions alone, so whether a cancelled operation
    // still answers is up to the test.
    void cancel() override { ++cancels; }
};

// A file manager whose answer to writability the test chooses.
class WritabilityFileManager final : public FileManager {
public:
    bool writable = true;
    // The flag can take writability away but cannot grant it: when it is true, the real file
    // system still decides.
    bool isWritable(const std::string& path) override { return writable && FileManager::isWritable(path); }
};

inline constexpr const char* manifestAddress = "https://updates.example.test/velto/manifest.json";
inline constexpr const char* archiveAddress = "https://updates.example.test/velto/Velto-1.42.zip";

// An installed, configured build 41 in a private folder, a signed archive of
// a sealed build 42, and a coordinator over fakes and the manual clock.
struct CoordinatorFixture {
    // Declared first because the members below build their paths from it, and therefore destroyed
    // after them.
    TestFolder folder;
    std::string installed = folder / "Applications/Velto.app";
    std::string archive = folder / "Velto-1.42.zip";
    std::vector<uint8_t> publicKey = std::vector<uint8_t>(crypto_sign_PUBLICKEYBYTES);
    std::vector<uint8_t> secretKey = std::vector<uint8_t>(crypto_sign_SECRETKEYBYTES);
    nlohmann::json manifest;
    // Must stay above `defaults` and `center`, whose initialisers pass it on.
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<WritabilityFileManager> fileManager = std::make_shared<WritabilityFileManager>();
    UserDefaults defaults{{folder / "defaults", scheduler, nullptr}};
    NotificationCenter center{MainQueue(scheduler)};
    std::vector<std::shared_ptr<FakeTransport>> transports;
    std::vector<Scheduler::Task> held; // work-queue tasks while `holdWork`
    bool holdWork = false;
    std::vector<Process::Launch> launches;
    std::function<std::expected<Process, int>(const Process::Launch&)> launcher;
    std::string systemVersion = "2.36";
    // Read while a bundle is written, as `archiveURL` is while the manifest is. The constructor
    // does both, so a changed value takes effect after makeConfiguredBundle or writeArchive is
    // called again.
    std::string feed = manifestAddress;
    std::string archiveURL = archiveAddress;
    // Copied when make() runs, unlike systemVersion and clockBase, which the environment's lambdas
    // read at each call.
    pid_t processIdentifier = 4242;
    // Makes the transports in place of the fakes when set.
    VeltoUpdateCoordinator::TransportFactory transportFactory;
    // Added to the scheduler's time to give the coordinator's clock, so a test can move the clock
    // without running any timers.
    double clockBase = 1'800'000'000;
    int posts = 0;
    NotificationToken observer;

    // `team` goes into the candidate alone. The installed bundle keeps its fixed team, so another
    // value yields an update from a different team.
    explicit CoordinatorFixture(const std::string& bundleName = "Velto.app", const std::string& team = "ABCDE12345") {
        // A private data folder per fixture: tests run side by side.
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        ensureApplication();
        // sodium_init returns 1 when an earlier fixture has already initialised the library, so
        // just a negative result is a failure.
        if (sodium_init() < 0) std::abort();
        // The keys must exist before the bundles: the installed one carries the public key, and
        // writeArchive signs with the secret one.
        crypto_sign_keypair(publicKey.data(), secretKey.data());
        installed = folder / ("Applications/" + bundleName);
        makeConfiguredBundle(installed, "41");
        makeBundle(folder / "candidate/Velto.app", "42", "1.42", team);
        writeArchive(folder / "candidate/Velto.app");
        removeResult();
        // The lambda captures `this`, as do those in make(), so the fixture must not be moved or
        // copied.
        observer = center.addObserver(VeltoUpdateCoordinator::stateDidChange, nullptr,
                                      NotificationCenter::Delivery::postingThread, [this](const Notification&) { ++posts; });
    }
    // The result file lies in the folder, which goes with everything in it.
    ~CoordinatorFixture() { scheduler->discardPending(); }

    void makeConfiguredBundle(const std::string& path, const std::string& build) {
        makeBundle(path, build, "1." + build, "ABCDE12345", false);
        // Replaces the property list made by makeBundle with one that names the feed and the
        // public key. Sealing comes after it, so that the record is made over the final contents.
        putFile(BundleLayout::infoPropertyList(path),
                infoPropertyList(build, "1." + build,
                                 {{"VeltoUpdateManifestURL", PropertyList(feed)},
                                  {"VeltoUpdatePublicKey", PropertyList(VeltoUpdateBase64::encode(publicKey))}}));
        (void)VeltoCodeIdentityRecord::seal(path, "com.tessarwick.velto", "ABCDE12345");
    }

    // Zips `bundle` as "Velto.app" with its modes, and signs the archive. The
    // fastest deflate level keeps the many megabytes of the helper cheap.
    void writeArchive(const std::string& bundle) {
        // Adds up the regular files alone, as directories contribute no data. The sum becomes the
        // manifest's uncompressedSize and must match what the archive unpacks to.
        uint64_t bytes = 0;
        for (const auto& item : std::filesystem::recursive_directory_iterator(bundle))
            if (item.is_regular_file()) bytes += item.file_size();
        std::filesystem::remove(archive);
        // The upper 16 bits of external_attr hold the Unix mode, without which the executables
        // would lose their execute bit on unpacking. Directories become entries with a trailing
        // slash and no data. Sorting `dirs` in place also sets the order in which os.walk
        // descends, so the entry order does not depend on the file system.
        const char* script =
            "import os, sys, zipfile\n"
            "root, out = sys.argv[1], sys.argv[2]\n"
            "with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:\n"
            "    for folder, dirs, files in os.walk(root):\n"
            "        dirs.sort()\n"
            "        for name in sorted(dirs) + sorted(files):\n"
            "            path = os.path.join(folder, name)\n"
            "            arc = 'Velto.app/' + os.path.relpath(path, root)\n"
            "            mode = os.stat(path).st_mode\n"
            "            info = zipfile.ZipInfo(arc + ('/' if os.path.isdir(path) else ''))\n"
            "            info.external_attr = (mode & 0xFFFF) << 16\n"
            "            info.compress_type = zipfile.ZIP_DEFLATED\n"
            "            z.writestr(info, b'' if os.path.isdir(path) else open(path, 'rb').read(), compresslevel=1)\n";
        const auto [output, status] = runShellCommand("python3 -c " + shellQuoted(script) + " " + shellQuoted(bundle) +
                                                      " " + shellQuoted(archive) + " 2>&1");
        if (status != 0) std::abort();
        // The signature and the size cover the exact bytes of the finished zip. Changing the
        // archive file afterwards makes it disagree with the manifest until writeArchive runs
        // again.
        const std::string zipped = readFile(archive);
        std::vector<uint8_t> signature(crypto_sign_BYTES);
        crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(zipped.data()),
                             zipped.size(), secretKey.data());
        // Kept as a JSON value, so a test can alter single fields before manifestText() prints
        // them. Build and version are fixed whatever `bundle` contains, and the minimum system
        // version of 2.17 lies below the fixture's default of 2.36.
        manifest = {
            {"schema", 1},
            {"build", 42},
            {"version", "1.42"},
            {"minimumSystemVersion", "2.17"},
            {"url", archiveURL},
            {"signature", VeltoUpdateBase64::encode(signature)},
            {"size", zipped.size()},
            {"uncompressedSize", bytes},
            {"notes", "Faster opening.\nFixes a crash."},
        };
    }

    // The environment holds pointers to members and lambdas over `this`, so the coordinator must
    // be destroyed before the fixture.
    std::unique_ptr<VeltoUpdateCoordinator> make(const std::string& bundle = {}) {
        VeltoUpdateCoordinator::Environment environment;
        environment.fileManager = fileManager;
        environment.defaults = &defaults;
        environment.center = &center;
        environment.transportFactory = [this]() -> std::shared_ptr<VeltoUpdateTransporting> {
            // Looked up when a transport is requested, so a test may set the factory after make().
            // Its transports are not recorded, which leaves transport() with nothing to return for
            // them.
            if (transportFactory) return transportFactory();
            transports.push_back(std::make_shared<FakeTransport>());
            return transports.back();
        };
        environment.bundle = MainBundle::forExecutable(BundleLayout::executable(bundle.empty() ? installed : bundle));
        environment.now = [this] { return clockBase + scheduler->now(); };
        environment.scheduler = scheduler;
        environment.workQueue = [this](Scheduler::Task task) {
            // Held tasks wait until the test runs them itself. Otherwise they go to the scheduler
            // without delay, which is why checkToReady ends with runDue.
            if (holdWork) held.push_back(std::move(task));
            else scheduler->schedule(0, std::move(task));
        };
        environment.systemVersion = [this] { return systemVersion; };
        environment.processIdentifier = processIdentifier;
        environment.launchHelper = [this](const Process::Launch& launch) -> std::expected<Process, int> {
            // The launch is recorded before its outcome is decided, so failed ones count as well.
            // With no launcher set, the answer is ENOSYS and no process starts.
            launches.push_back(launch);
            if (launcher) return launcher(launch);
            return std::unexpected(ENOSYS);
        };
        return std::make_unique<VeltoUpdateCoordinator>(std::move(environment));
    }

    // Gives the newest fake. Calling it before the coordinator has asked for a transport is
    // undefined, because the vector is still empty.
    FakeTransport& transport() { return *transports.back(); }
    std::string manifestText() const { return manifest.dump(); }

    // Takes raw text instead of JSON, so a test can also answer with something malformed.
    void answerManifest(const std::string& text) {
        transport().manifestCompletion(std::vector<uint8_t>(text.begin(), text.end()));
    }
    // Copies the archive into place and reports it downloaded.
    void deliverArchive() {
        // copy_file throws if the destination already exists, so a second delivery needs a new
        // destination. It also brings along the archive's permissions, which the next call sets to
        // read and write for the owner alone.
        std::filesystem::copy_file(archive, transport().destination);
        ::chmod(transport().destination.c_str(), 0600);
        transport().archiveCompletion(transport().destination);
    }
    // A manual check through to `ready`.
    void checkToReady(VeltoUpdateCoordinator& coordinator) {
        // deliverArchive follows the manifest's answer with no scheduler turn between them, so the
        // coordinator has to request the download inside the manifest's completion. With
        // `holdWork` set, the queued work stays in `held` and runDue does not carry it out.
        coordinator.check(true);
        answerManifest(manifestText());
        deliverArchive();
        scheduler->runDue();
    }

    // Looks next to the installed bundle for names with the stager's prefix, so leftovers of a
    // failed or finished update show up. The order of the result is unspecified.
    std::vector<std::string> stagingRoots() const {
        std::vector<std::string> roots;
        for (const auto& item : std::filesystem::directory_iterator(std::filesystem::path(installed).parent_path()))
            if (item.path().filename().string().starts_with(VeltoUpdateArchiveStager::rootPrefix))
                roots.push_back(item.path());
        return roots;
    }

    // The optional is dereferenced unchecked, so a data folder must be available; the constructor
    // sets one before the first use.
    static std::string resultPath() { return *VeltoUpdateStorage::resultURL(); }
    static void removeResult() {
        // This overload reports errors through the argument instead of throwing, so cleaning up
        // cannot end a test.
        std::error_code ignored;
        std::filesystem::remove(resultPath(), ignored);
    }
};

} // namespace velto::testing
