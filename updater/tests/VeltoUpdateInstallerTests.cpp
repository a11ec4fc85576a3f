/*
 * Drives the update installer against bundles in a temporary folder and checks what remains on
 * disk after success, refusal, failure and a kill. A fixture builds an installed build 41, a
 * staged build 42 and the handoff between them; a test then alters files, handoff or seams and
 * starts the run. The run uses either the real helper as a separate process or the installer
 * inside the test process, where a file manager and callbacks inject failures. Changes to the
 * handoff must precede the run, which writes it to disk as it starts.
 */
#include "desktop/updatecore/VeltoUpdateInstaller.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "desktop/tests/updatecore/UpdateRegistrationSupport.hpp"
#include "desktop/updatecore/VeltoApplicationRegistration.hpp"
#include "desktop/updatecore/VeltoUpdateArchiveStager.hpp"
#include "desktop/updatecore/VeltoUpdateCodeIdentity.hpp"
#include "platform/tests/process/ProcessTestSupport.hpp"
#include "updater/tests/UpdaterTestSupport.hpp"

namespace velto {
namespace {

using testing::TestFolder;
using Outcome = VeltoUpdateInstallResult::Outcome;

// The POSIX file manager with the private folder in the test's data folder
// and a failure injected where a test asks for one.
class SeamFileManager : public testing::TestFileManager {
public:
    using testing::TestFileManager::TestFileManager;

    // Changes just the paths ending in "/extracted", so the installed bundle's folder keeps its
    // real device number and the two differ.
    std::optional<dev_t> otherDevice;              // reported for the staged bundle's folder
    std::optional<std::string> unwritable;         // a folder reported not writable
    std::optional<int> replaceFailure;             // the swap fails before anything moves
    std::optional<int> exchangeFailure;            // every exchange after the first `exchangesAllowed`
    // With 0, a set exchangeFailure hits the first exchange already; with 1, the first exchange
    // passes and the second fails.
    int exchangesAllowed = 0;
    std::optional<std::string> unremovablePrefix;  // items whose name starts so cannot be removed

    std::expected<struct stat, int> attributes(const std::string& path) override {
        auto status = FileManager::attributes(path);
        if (status && otherDevice && path.ends_with("/extracted")) status->st_dev = *otherDevice;
        return status;
    }
    bool isWritable(const std::string& path) override {
        // An unset optional compares unequal to any string, so without an injected folder the
        // answer comes from the real file manager.
        return path != unwritable && FileManager::isWritable(path);
    }
    std::expected<void, int> replaceItem(const std::string& original, const std::string& replacement,
                                         const std::string& backup) override {
        if (replaceFailure) return std::unexpected(*replaceFailure);
        return FileManager::replaceItem(original, replacement, backup);
    }
    std::expected<void, int> exchangeItems(const std::string& first, const std::string& second) override {
        // The counter moves only while a failure is set. With one exchange allowed, the first call
        // compares 0 >= 1 and goes through, and the second compares 1 >= 1 and fails.
        if (exchangeFailure && exchanges++ >= exchangesAllowed) return std::unexpected(*exchangeFailure);
        return FileManager::exchangeItems(first, second);
    }
    std::expected<void, int> removeItem(const std::string& path) override {
        // Matches the last path component, so a test can name a kind of item by its prefix without
        // knowing the rest of its name.
        if (unremovablePrefix && std::filesystem::path(path).filename().string().starts_with(*unremovablePrefix))
            return std::unexpected(EACCES);
        return FileManager::removeItem(path);
    }

private:
    int exchanges = 0;
};

// An installed Velto.app (build 41) holding a copy of the real helper, a
// staged build 42 whose program records its relaunch, and the handoff.
struct Install {
    // Members are initialised in the order they are declared, and the paths below are built from
    // this folder and from each other, so their order must be kept.
    TestFolder folder;
    std::string data = folder / "data";
    std::string applications = folder / "Applications";
    std::string installed = applications + "/Velto.app";
    std::string helper = BundleLayout::updaterHelper(installed);
    std::string record = folder / "relaunch-record";
    std::shared_ptr<SeamFileManager> files = std::make_shared<SeamFileManager>(data);
    std::string root;
    std::string staged;
    VeltoUpdateInstallHandoff handoff;

    // The installed bundle comes first because the staging root is prepared for it, and the staged
    // bundle's path depends on that root. EXPECT_TRUE does not stop the constructor, so the
    // fallbacks keep it from reading an empty result when preparation fails.
    explicit Install(const std::string& stagedTeam = "ABCDE12345") {
        makeBundle(installed, "41");
        const auto prepared = VeltoUpdateArchiveStager(*files).prepareRoot(installed);
        EXPECT_TRUE(prepared.has_value());
        root = prepared.value_or(folder / "no-root");
        staged = root + "/extracted/Velto.app";
        makeBundle(staged, "42", VELTO_RELAUNCH_PROBE, stagedTeam);
        const auto result = VeltoUpdateStorage::resultURL(*files);
        handoff = VeltoUpdateInstallHandoff::make(installed, staged, result.value_or(""), 42, "1.42", true,
                                                  "First line", "First line\nMore notes");
    }

    void makeBundle(const std::string& bundle, const std::string& build,
                    const std::optional<std::string>& program = std::nullopt, const std::string& team = "ABCDE12345") {
        testing::makeRegistrableBundle(bundle, build, program, team);
        // The helper is copied in before the bundle is sealed, so the identity record is made from
        // the finished bundle. A test that changes a bundle afterwards and still wants it accepted
        // has to seal it again.
        testing::putCopy(BundleLayout::updaterHelper(bundle), VELTO_UPDATER_BINARY, 0755);
        (void)VeltoCodeIdentityRecord::seal(bundle, "com.tessarwick.velto", team);
    }

    // Writes the handoff as it stands at this call and returns its path. It lies in the staging
    // root, so a run that removes staging takes it along.
    std::string handoffPath() {
        const std::string path = root + "/install-handoff.json";
        EXPECT_TRUE(VeltoUpdateStorage::write(handoff, path, *files).has_value());
        return path;
    }

    // Runs the real helper with its own environment; `parent` defaults to an
    // exited child.
    int runHelper(std::optional<pid_t> parent = std::nullopt, const std::string& helperPath = {}) {
        // The two activation variables are planted with an old value so that the relaunched
        // program's record can show whether the helper passed them on. The data folder is
        // redirected too, which keeps results and registration out of the user's own files.
        const auto run = testing::runHelper(
            helperPath.empty() ? helper : helperPath, {handoffPath(), std::to_string(parent.value_or(exitedChild()))},
            testing::environmentWith({"XDG_DATA_HOME=" + data, "VELTO_RELAUNCH_RECORD=" + record,
                                      "XDG_ACTIVATION_TOKEN=old-launch", "DESKTOP_STARTUP_ID=old-launch"}),
            folder);
        // The helper is expected to stay silent on success and failure alike; its outcome is read
        // from the result file and the exit status.
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.error, "");
        return run.status;
    }

    // Runs the installer in this process with the given seams; the real
    // registration writes into the test's data folder.
    VeltoUpdateInstallResult runHere(VeltoUpdateInstaller::Seams seams, std::optional<pid_t> parent = std::nullopt,
                                     VeltoUpdateInstallerOptions options = {}) {
        ::setenv("VELTO_RELAUNCH_RECORD", record.c_str(), 1);
        // A registrar given by the test wins. Otherwise the real one is used, bound to the test's
        // data folder.
        if (!seams.registrar) seams.registrar = registrar();
        // The running executable here is the test program, so the path of the helper inside the
        // installed bundle is passed in explicitly.
        return VeltoUpdateInstaller(files, seams)
            .run(handoffPath(), parent.value_or(exitedChild()), helper, options);
    }

    VeltoUpdateInstaller::Registrar registrar() {
        // The callback holds a pointer to this fixture, so it must not be called after the fixture
        // is gone.
        return [this](const std::string& application, const std::string& scratch) {
            const auto runner = [](const std::string& tool, const std::vector<std::string>& arguments,
                                   const std::string& scratchRoot) {
                return VeltoApplicationRegistration::runRegistrationTool(tool, arguments, scratchRoot);
            };
            return VeltoApplicationRegistration(files, runner, [](double) {},
                                                std::make_shared<VeltoDesktopRegistrar>(data))
                .registerApplication(application, scratch);
        };
    }

    // Gives a process identifier that stands for an application that has already quit: the child
    // is waited for before its number is returned.
    static pid_t exitedChild() {
        auto child = Process::launch(testing::command("/bin/true"));
        child->waitUntilExit();
        return child->processIdentifier();
    }

    // Empty when the result's path cannot be determined or the file cannot be read as a result.
    // Comparing that with an expected result fails the test without a crash.
    std::optional<VeltoUpdateInstallResult> result() {
        const auto path = VeltoUpdateStorage::resultURL(*files);
        if (!path) return std::nullopt;
        auto read = VeltoUpdateStorage::read<VeltoUpdateInstallResult>(*path, VeltoUpdateLimits::manifestBytes);
        if (!read) return std::nullopt;
        return *read;
    }
    uint64_t installedBuild() const {
        const auto metadata = VeltoUpdateCodeIdentity::metadata(installed);
        // Unreadable metadata counts as build 0, which matches neither 41 nor 42 and so fails the
        // expectation.
        return metadata ? metadata->build : 0;
    }
    // Rollback copies and discarded bundles beside the installed one.
    std::vector<std::string> leftovers() const {
        // The shared prefix covers more than the rollback copies, whose names start with
        // ".Velto-update-backup-", so an empty list means that nothing of the swap was left
        // behind.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(applications))
            if (entry.path().filename().string().starts_with(".Velto-update-"))
                names.push_back(entry.path().filename().string());
        return names;
    }
    bool stagingExists() const { return std::filesystem::exists(root); }
    std::optional<std::string> registeredProgram() const {
        return testing::keyValue(testing::readFile(data + "/applications/com.tessarwick.velto.desktop"), "TryExec");
    }
    // Waits for the relaunched program's record.
    std::string relaunchRecord() const {
        // The relaunched program is not a child the test can wait for, so its file is polled every
        // 10 ms for up to 30 seconds. The probe renames the finished file into place, so once it
        // exists it can be read at once.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!std::filesystem::exists(record) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return testing::readFile(record);
    }
};

// Build 0 stands for a run that could not read its handoff: the summary and notes are then empty,
// as in failed(malformed, 0, "Update"). With any other build they carry the texts the fixture puts
// into the handoff.
VeltoUpdateInstallResult failed(const std::string& message, uint64_t build = 42, const std::string& version = "1.42") {
    return VeltoUpdateInstallResult::make(Outcome::failed, build, version, build ? "First line" : "",
                                          build ? "First line\nMore notes" : "", message);
}
// The build, version and texts must match those the fixture passes to the handoff, since the
// installer's result is compared as a whole.
const VeltoUpdateInstallResult installedResult =
    VeltoUpdateInstallResult::make(Outcome::installed, 42, "1.42", "First line", "First line\nMore notes",
                                   "Velto 1.42 was installed.");

TEST(VeltoUpdateInstallerTest, AnInstallPutsTheNewBundleInPlaceRegistersAndRelaunchesIt) {
    Install install;
    // The application quits a moment after starting the helper, and is not reaped.
    auto parent = Process::launch(testing::command("/bin/sleep", {"0.3"}));
    ASSERT_TRUE(parent.has_value());
    // The helper has to wait for the sleeping process. Once that exits it remains a zombie,
    // because this test collects it only at the end, so the helper must not insist on the
    // identifier disappearing.
    EXPECT_EQ(install.runHelper(parent->processIdentifier()), 0);
    EXPECT_EQ(install.result(), installedResult);
    EXPECT_EQ(install.installedBuild(), 42u);
    EXPECT_TRUE(install.leftovers().empty());
    EXPECT_FALSE(install.stagingExists());
    EXPECT_EQ(install.registeredProgram(), BundleLayout::executable(install.installed));
    EXPECT_EQ(testing::keyValue(testing::readFile(install.data + "/thumbnailers/com.tessarwick.velto.thumbnailer"),
                                "TryExec"),
              BundleLayout::thumbnailExtension(install.installed));
    // Expects a clean start: no arguments, a session of its own, no activation variables although
    // old ones were planted, and no open descriptors beyond the three standard ones.
    EXPECT_EQ(install.relaunchRecord(), "arguments 0\nsession own\nactivation none\ndescriptors 0 1 2\n");
    parent->waitUntilExit();
}

TEST(VeltoUpdateInstallerTest, RefusalsBeforeTheSwapLeaveTheInstalledBundle) {
    struct Case {
        const char* label;
        std::function<void(Install&)> arrange;
        std::string message;
        // Tells two kinds of refusal apart. When the handoff's schema or paths are refused,
        // staging stays untouched; once they are accepted, a bad process identifier or publisher
        // makes the run remove it.
        bool stagingRemoved;
        std::optional<pid_t> parent = std::nullopt;
    };
    const std::string malformed = "The updater's private file is missing or malformed.";
    const Case cases[] = {
        {"wrong schema", [](Install& i) { i.handoff.schema = 2; }, "The updater handoff schema is unsupported.", false},
        {"another result path", [](Install& i) { i.handoff.resultPath = i.folder / "result.json"; },
         "The updater result path was not Velto's private result file.", false},
        {"another destination", [](Install& i) { i.handoff.targetPath = i.folder / "Velto.app"; },
         "The updater refused a destination other than its own Velto.app.", false},
        {"staging root without its marker",
         [](Install& i) { std::filesystem::remove(i.root + "/" + std::string(VeltoUpdateStorage::stagingMarkerName)); },
         "The staged application is outside Velto's private update directory.", false},
        {"staged bundle outside extracted",
         [](Install& i) {
             // The folder is renamed along with the path in the handoff, so the bundle does exist
             // under the right root and the folder's name is what gets it refused.
             std::filesystem::rename(i.root + "/extracted", i.root + "/unpacked");
             i.handoff.stagedApplicationPath = i.root + "/unpacked/Velto.app";
         },
         "The staged application is outside Velto's private update directory.", false},
        {"pid 1", [](Install&) {}, "The updater received an invalid Velto process identifier.", true, 1},
        {"candidate of another publisher",
         [](Install& i) { i.makeBundle(i.staged, "42", VELTO_RELAUNCH_PROBE, "ZZZZZ99999"); },
         "The update was not signed by the installed Velto identity. the identifier or publisher differs", true},
    };
    for (const auto& c : cases) {
        // A fresh installation for each row keeps one refusal's leftovers from affecting the next.
        Install install;
        c.arrange(install);
        EXPECT_EQ(install.runHelper(c.parent), 1) << c.label;
        EXPECT_EQ(install.result(), failed(c.message)) << c.label;
        EXPECT_EQ(install.installedBuild(), 41u) << c.label;
        EXPECT_TRUE(install.leftovers().empty()) << c.label;
        EXPECT_EQ(install.stagingExists(), !c.stagingRemoved) << c.label;
        // The staged program is the probe that writes this file, so its absence shows that the
        // refused update had not recorded a start.
        EXPECT_FALSE(std::filesystem::exists(install.record)) << c.label;
    }

    // A FIFO as handoff fails at once, with the fields of no handoff.
    Install fifo;
    const std::string path = fifo.root + "/fifo-handoff";
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so a
    // helper that opened it plainly would hang the test.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // The fixture's own run would write a regular handoff, so the helper is started directly with
    // the FIFO's path.
    const auto run = testing::runHelper(fifo.helper, {path, "4242"},
                                        testing::environmentWith({"XDG_DATA_HOME=" + fifo.data}), fifo.folder);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(fifo.result(), failed(malformed, 0, "Update"));
    // Without a readable handoff the helper does not know which staging folder belongs to it, so
    // the folder remains.
    EXPECT_TRUE(fifo.stagingExists());
}

TEST(VeltoUpdateInstallerTest, AMisplacedHelperTouchesNothing) {
    for (const std::string misplaced : {"renamed", "other bundle"}) {
        Install install;
        std::string helper;
        if (misplaced == "renamed") {
            // Same folder and same content as the real helper, so the file name is the one thing
            // left to refuse.
            helper = install.installed + "/libexec/velto/velto-updater-copy";
            std::filesystem::copy_file(install.helper, helper);
        } else {
            // Here the helper has its proper name and place, but the bundle around it is called
            // Velto-2.app.
            const std::string other = install.applications + "/Velto-2.app";
            install.makeBundle(other, "41");
            helper = BundleLayout::updaterHelper(other);
        }
        EXPECT_EQ(install.runHelper(std::nullopt, helper), 1) << misplaced;
        EXPECT_EQ(install.result(), failed(misplaced == "renamed" ? "The updater executable has an unexpected name."
                                                                  : "The updater is not inside Velto.app."))
            << misplaced;
        EXPECT_EQ(install.installedBuild(), 41u) << misplaced;
        EXPECT_TRUE(install.stagingExists()) << misplaced;
    }
}

TEST(VeltoUpdateInstallerTest, TheApplicationMustHaveQuit) {
    const std::string invalid = "The updater received an invalid Velto process identifier.";
    const std::string stillRunning = "Velto did not quit before the updater's 30-second limit.";
    // Cuts the wait to 0.2 seconds so that the test stays quick. The message is a fixed text and
    // still speaks of 30 seconds.
    const VeltoUpdateInstallerOptions shortLimit{.parentExitTimeout = 0.2};
    struct Case {
        const char* label;
        std::optional<pid_t> parent;
        // Returns an errno value for a process identifier. EPERM means that the process exists but
        // belongs to another user, so it has to count as still running.
        VeltoUpdateInstaller::ParentProbe probe;
        std::string message;
    };
    // Sleeps far longer than the shortened limit, so it outlasts the wait, and is killed once the
    // rows are done.
    auto running = Process::launch(testing::command("/bin/sleep", {"60"}));
    ASSERT_TRUE(running.has_value());
    const Case cases[] = {
        {"the helper's own pid", ::getpid(), {}, invalid},
        {"still running", running->processIdentifier(), {}, stillRunning},
        {"another user's process", 4242, [](pid_t) { return EPERM; }, stillRunning},
    };
    for (const auto& c : cases) {
        Install install;
        EXPECT_EQ(install.runHere({.parentProbe = c.probe}, c.parent, shortLimit), failed(c.message)) << c.label;
        EXPECT_EQ(install.installedBuild(), 41u) << c.label;
        // These runs fail after the handoff was accepted, so staging is removed, unlike with a
        // refused handoff.
        EXPECT_FALSE(install.stagingExists()) << c.label;
    }
    running->kill();
    running->waitUntilExit();

    // A process that has exited but is not reaped yet counts as gone.
    auto zombie = Process::launch(testing::command("/bin/true"));
    ASSERT_TRUE(zombie.has_value());
    // The probe gives 0 while the process runs, so the loop ends when it reports the child as
    // gone, although nobody has collected it yet.
    while (VeltoUpdateInstaller::probeProcess(zombie->processIdentifier()) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Signal 0 can still be sent, which proves that the zombie was there when the probe called it
    // gone. A probe built on kill alone would wait for it until the limit.
    EXPECT_EQ(::kill(zombie->processIdentifier(), 0), 0);
    zombie->waitUntilExit();
}

TEST(VeltoUpdateInstallerTest, ChecksBeforeTheSwapRemoveStaging) {
    struct Case {
        const char* label;
        std::function<void(Install&)> arrange;
        std::string message;
    };
    // The first two rows change what the file manager reports; the third makes the swap itself
    // fail. EXDEV is 18 on Linux, hence the number in its message.
    const Case cases[] = {
        {"another volume", [](Install& i) { i.files->otherDevice = 0xdead; },
         "The staged update is not on Velto's installed volume."},
        {"folder not writable", [](Install& i) { i.files->unwritable = i.applications; },
         "This copy of Velto cannot replace itself at its installed location."},
        {"failed replacement", [](Install& i) { i.files->replaceFailure = EXDEV; },
         "The file could not be written (publish, POSIX 18)."},
    };
    for (const auto& c : cases) {
        Install install;
        c.arrange(install);
        // Both the returned result and the one stored on disk are checked, because a run has to
        // deliver the same outcome either way.
        EXPECT_EQ(install.runHere({}), failed(c.message)) << c.label;
        EXPECT_EQ(install.result(), failed(c.message)) << c.label;
        EXPECT_EQ(install.installedBuild(), 41u) << c.label;
        EXPECT_TRUE(install.leftovers().empty()) << c.label;
        EXPECT_FALSE(install.stagingExists()) << c.label;
    }
}

TEST(VeltoUpdateInstallerTest, AFailureAfterTheSwapRestoresTheOldBundle) {
    // Static, so that the lambdas below can use the texts without capturing them.
    static const std::string refused = "The update's bundle identity or version does not match its manifest.";
    static const std::string notRegistered = "Velto could not write its desktop integration files.";
    struct Case {
        const char* label;
        std::function<VeltoUpdateInstaller::Seams(Install&)> seams;
        std::function<void(Install&)> arrange;
        std::string message;
        bool withoutExchange = false;
    };
    const Case cases[] = {
        {"identity refused after the swap",
         [](Install&) {
             // The check runs once before the swap and once after it. The counter passes call 1
             // and refuses call 2, which puts the failure at the point where the new bundle is
             // already in place. The lambda is mutable because the count lives in its own capture.
             return VeltoUpdateInstaller::Seams{.identityCheck = [calls = 0](auto&&...) mutable
                                                -> std::expected<void, VeltoUpdateFailure> {
                 if (++calls == 2)
                     return std::unexpected(VeltoUpdateFailure(VeltoUpdateFailure::Kind::codeIdentity, refused));
                 return {};
             }};
         },
         [](Install&) {}, refused},
        {"registration failing after the swap",
         [](Install& i) {
             // Call 1 registers the new bundle and fails; call 2 registers the restored one and
             // goes to the real registrar. Without that second step the check of the registered
             // program below could not hold.
             return VeltoUpdateInstaller::Seams{
                 .registrar = [calls = 0, real = i.registrar()](const std::string& application,
                                                                               const std::string& scratch) mutable
                 -> VeltoUpdateStorage::Result<void> {
                     if (++calls == 1)
                         return std::unexpected(VeltoUpdateStorageError{
                             VeltoUpdateFailure(VeltoUpdateFailure::Kind::installation, notRegistered)});
                     return real(application, scratch);
                 }};
         },
         [](Install&) {}, notRegistered},
        {"a program that cannot start", [](Install&) { return VeltoUpdateInstaller::Seams{}; },
         [](Install& i) {
             ::chmod(BundleLayout::executable(i.staged).c_str(), 0644);
             (void)VeltoCodeIdentityRecord::seal(i.staged, "com.tessarwick.velto", "ABCDE12345");
         },
         "The updated Velto could not be relaunched."},
        {"a program that cannot start, without the exchange", [](Install&) { return VeltoUpdateInstaller::Seams{}; },
         [](Install& i) {
             // No exchange is allowed, so both the swap and the restore must manage without one.
             // The program then loses its execute permission and the bundle is sealed again, so
             // the identity check accepts it and the failure first shows at the relaunch.
             i.files->exchangeFailure = EINVAL;
             ::chmod(BundleLayout::executable(i.staged).c_str(), 0644);
             (void)VeltoCodeIdentityRecord::seal(i.staged, "com.tessarwick.velto", "ABCDE12345");
         },
         "The updated Velto could not be relaunched.", true},
    };
    for (const auto& c : cases) {
        Install install;
        c.arrange(install);
        // The seams are built anew for each row after its arrangement, so the call counters start
        // at 0.
        EXPECT_EQ(install.runHere(c.seams(install)), failed(c.message)) << c.label;
        EXPECT_EQ(install.result(), failed(c.message)) << c.label;
        // Build 41 at the installed path with no leftovers means that the old bundle was moved
        // back, not merely kept as a copy.
        EXPECT_EQ(install.installedBuild(), 41u) << c.label;
        EXPECT_TRUE(install.leftovers().empty()) << c.label;
        EXPECT_FALSE(install.stagingExists()) << c.label;
        // The restored bundle is registered again.
        EXPECT_EQ(install.registeredProgram(), BundleLayout::executable(install.installed)) << c.label;
        EXPECT_FALSE(std::filesystem::exists(install.record)) << c.label;
    }
}

TEST(VeltoUpdateInstallerTest, AFailedRollbackLeavesTheCopyAndNamesIt) {
    Install install;
    // The swap's exchange succeeds; the restoring one fails.
    install.files->exchangeFailure = EIO;
    // Lets the exchange of the swap through and stops the one that would restore the old bundle.
    install.files->exchangesAllowed = 1;
    // Passes the check before the swap and refuses the one after it, which forces a rollback.
    const auto result = install.runHere({.identityCheck = [calls = 0](auto&&...) mutable
                                         -> std::expected<void, VeltoUpdateFailure> {
        if (++calls == 2)
            return std::unexpected(VeltoUpdateFailure(VeltoUpdateFailure::Kind::codeIdentity, "refused"));
        return {};
    }});
    const auto leftovers = install.leftovers();
    // Stops the test here if the count is wrong, since front() on an empty list is undefined.
    ASSERT_EQ(leftovers.size(), 1u);
    const std::string backup = install.applications + "/" + leftovers.front();
    EXPECT_TRUE(leftovers.front().starts_with(".Velto-update-backup-"));
    // The message must carry the full path of the copy, because that copy is now the user's way
    // back to build 41.
    EXPECT_EQ(result, failed("The update failed and Velto's rollback copy remains at " + backup + "."));
    EXPECT_EQ(VeltoUpdateCodeIdentity::metadata(backup)->build, 41u);
    EXPECT_FALSE(install.stagingExists());
}

TEST(VeltoUpdateInstallerTest, ARollbackCopyThatCannotBeRemovedStaysBesideTheNewBundle) {
    // The rollback copy must be tolerated on both paths, with a relaunch and without one.
    for (const bool relaunch : {true, false}) {
        Install install;
        install.handoff.relaunch = relaunch;
        install.files->unremovablePrefix = ".Velto-update-backup-";
        // A copy that cannot be removed does not turn the update into a failure: the result is the
        // same as for an ordinary install.
        EXPECT_EQ(install.runHere({}), installedResult) << relaunch;
        EXPECT_EQ(install.result(), installedResult) << relaunch;
        EXPECT_EQ(install.installedBuild(), 42u) << relaunch;
        const auto leftovers = install.leftovers();
        ASSERT_EQ(leftovers.size(), 1u) << relaunch;
        EXPECT_EQ(VeltoUpdateCodeIdentity::metadata(install.applications + "/" + leftovers.front())->build, 41u);
        EXPECT_FALSE(install.stagingExists()) << relaunch;
        // With a relaunch the record has to be waited for, since the program runs on its own;
        // without one it must not exist.
        if (relaunch) EXPECT_NE(install.relaunchRecord(), "");
        else EXPECT_FALSE(std::filesystem::exists(install.record));
    }
}

// A helper killed after the swap leaves a complete, sealed bundle at the
// installed location and the old one beside it.
TEST(VeltoUpdateInstallerTest, AnInstallKilledAfterTheSwapLeavesCompleteBundles) {
    Install install;
    // Serves as the signal between the two processes: the child creates it once the installer has
    // reached registration.
    const std::string reached = install.folder / "reached-registration";
    // The handoff and the exited process are prepared before the fork, so the child has nothing to
    // do but run the installer.
    const std::string handoff = install.handoffPath();
    const pid_t parent = Install::exitedChild();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must leave through _exit. If it returned, it would carry on with the remaining
    // tests as a second test process.
    if (child == 0) {
        // Registration comes after the swap, so a registrar that announces itself and then sleeps
        // for good holds the installer at that point until the kill.
        VeltoUpdateInstaller installer(install.files, {.registrar = [&](const std::string&, const std::string&)
                                                           -> VeltoUpdateStorage::Result<void> {
            testing::writeFile(reached, "");
            while (true) ::pause();
        }});
        (void)installer.run(handoff, parent, install.helper);
        ::_exit(0);
    }
    // If the time runs out, the child is still killed and collected below. The assertion on the
    // marker follows afterwards, so a failing test leaves no process behind.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(reached) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    ASSERT_TRUE(std::filesystem::exists(reached));
    // A bundle counts as sealed when its identity record can be read and the contents still agree
    // with it, which a half-copied bundle would not pass.
    const auto sealed = [](const std::string& bundle) {
        const auto record = VeltoCodeIdentityRecord::read(bundle);
        return record && record->checkSeal(bundle).has_value();
    };
    EXPECT_EQ(install.installedBuild(), 42u);
    EXPECT_TRUE(sealed(install.installed));
    const auto leftovers = install.leftovers();
    ASSERT_EQ(leftovers.size(), 1u);
    const std::string backup = install.applications + "/" + leftovers.front();
    EXPECT_EQ(VeltoUpdateCodeIdentity::metadata(backup)->build, 41u);
    EXPECT_TRUE(sealed(backup));
}

TEST(VeltoUpdateInstallerTest, WithoutTheExchangeTheSwapStillKeepsACopy) {
    Install install;
    // With no exchange allowed, the first attempt already fails and the installer has to swap by
    // another route, whose rollback copy must also be gone after success.
    install.files->exchangeFailure = EINVAL;
    install.handoff.relaunch = false;
    EXPECT_EQ(install.runHere({}), installedResult);
    EXPECT_EQ(install.installedBuild(), 42u);
    EXPECT_TRUE(install.leftovers().empty());
    EXPECT_FALSE(install.stagingExists());
}

} // namespace
} // namespace velto
