/*
 * Replaces the installed bundle with a staged one from inside the helper that the old bundle
 * carries. run() reads the handoff, calls install() and turns its outcome into a result that it
 * tries to write to the private result file. install() checks the paths, waits for the application
 * to exit, swaps the bundles and hands over to finish(), which checks, registers and relaunches
 * the new one. When finish() fails, rollBack() restores the old bundle from the backup. The
 * staging root doubles as the registrar's scratch folder, so it has to outlast both of those
 * steps.
 */
#include "desktop/updatecore/VeltoUpdateInstaller.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#include "desktop/recovery/StandardizedPath.hpp"
#include "desktop/updatecore/VeltoApplicationRegistration.hpp"
#include "desktop/updatecore/VeltoRandomUUID.hpp"
#include "desktop/updatecore/VeltoUpdateArchiveStager.hpp"
#include "desktop/updatecore/VeltoUpdateCodeIdentity.hpp"
#include "platform/bundle/BundleLayout.hpp"
#include "platform/process/Process.hpp"

extern char** environ;

namespace velto {

namespace {

using Kind = VeltoUpdateFailure::Kind;

// Failures with a finished sentence of their own; description() later turns them into the result's
// message.
std::unexpected<VeltoUpdateStorageError> failure(std::string sentence) {
    return std::unexpected(VeltoUpdateStorageError{VeltoUpdateFailure(Kind::installation, std::move(sentence))});
}

// Failures of a file operation, kept as the step and its error number.
std::unexpected<VeltoUpdateStorageError> platform(PrivateFileStep step, int errorNumber) {
    return std::unexpected(VeltoUpdateStorageError{PrivateFileError{step, errorNumber}});
}

// The folder holding a standardised path ("/" for a top-level item).
std::string parentOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string_view::npos ? std::string("/") : std::string(path.substr(0, slash));
}

std::string_view lastComponent(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A steady clock, so that setting the system time cannot shorten or stretch the wait for the
// application.
double uptime() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The environment of the helper without the activation of the old launch.
std::vector<std::string> relaunchEnvironment() {
    std::vector<std::string> environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        // The "=" belongs to the prefix, so a variable whose name merely begins the same way is
        // kept.
        if (text.starts_with("XDG_ACTIVATION_TOKEN=") || text.starts_with("DESKTOP_STARTUP_ID=")) continue;
        environment.emplace_back(text);
    }
    return environment;
}

// The message of a failed result. A cancelled error would read "The update was cancelled.", so it
// gets the general sentence, as does an error without text.
std::string description(const VeltoUpdateStorageError& error) {
    const VeltoUpdateFailure* updateFailure = error.failure();
    if (updateFailure != nullptr && updateFailure->kind() == Kind::cancelled) return "Velto could not install the update.";
    const std::string text = error.description();
    return text.empty() ? "Velto could not install the update." : text;
}

} // namespace

// Fills the empty seams once, so the other methods can call them without a test.
VeltoUpdateInstaller::VeltoUpdateInstaller(std::shared_ptr<FileManager> fileManager, Seams seams)
    : fileManager_(std::move(fileManager)), seams_(std::move(seams)) {
    if (!seams_.registrar) {
        // The parameter has already been moved from, so the capture copies the member. Holding the
        // shared pointer instead of `this` keeps the registrar valid when the installer is copied
        // or moved.
        seams_.registrar = [fileManager = fileManager_](const std::string& application, const std::string& scratch) {
            return VeltoApplicationRegistration(fileManager).registerApplication(application, scratch);
        };
    }
    if (!seams_.identityCheck) seams_.identityCheck = VeltoUpdateCodeIdentity::validateCandidate;
    if (!seams_.parentProbe) seams_.parentProbe = probeProcess;
    if (!seams_.sleeper)
        seams_.sleeper = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
}

int VeltoUpdateInstaller::probeProcess(pid_t pid) {
    if (::kill(pid, 0) != 0) return errno;
    // An exited process stays visible to kill until its parent reaps it.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // The signal probe has just succeeded, so a process whose state cannot be read counts as still
    // there.
    if (!std::getline(stat, line)) return 0;
    // The program name stands in parentheses and may itself contain ")" or spaces, so the last ")"
    // ends it. In "42 (a) b) Z 1" the state is the "Z" two places after that.
    const std::size_t name = line.rfind(')');
    if (name == std::string::npos || name + 2 >= line.size()) return 0;
    const char state = line[name + 2];
    // Z is an exited process waiting to be reaped and X a dead one. Both give ESRCH, the error
    // kill gives for a missing process.
    return state == 'Z' || state == 'X' ? ESRCH : 0;
}

auto VeltoUpdateInstaller::installedApplicationURL(const std::string& helperExecutable) -> Result<std::string> {
    const std::string helper = standardizePath(helperExecutable);
    if (lastComponent(helper) != helperName) return failure("The updater executable has an unexpected name.");
    // Climbs three folders: "/opt/Velto.app/libexec/velto/velto-updater" gives "/opt/Velto.app".
    // The names are compared on the way out, so a helper lying elsewhere yields no destination.
    const std::string velto = parentOf(helper);
    const std::string libexec = parentOf(velto);
    const std::string bundle = parentOf(libexec);
    if (lastComponent(velto) != "velto" || lastComponent(libexec) != "libexec" || lastComponent(bundle) != bundleName)
        return failure("The updater is not inside Velto.app.");
    return bundle;
}

VeltoUpdateInstallResult VeltoUpdateInstaller::run(const std::string& handoffPath, int32_t parentPID,
                                                   const std::string& helperExecutable,
                                                   const VeltoUpdateInstallerOptions& options) {
    const auto resultPath = VeltoUpdateStorage::resultURL(*fileManager_);
    // Lives outside the lambda so that a failure after the read can still report the handoff's
    // build and version.
    std::optional<VeltoUpdateInstallHandoff> handoff;
    const auto installed = [&]() -> Result<void> {
        auto read = VeltoUpdateStorage::read<VeltoUpdateInstallHandoff>(handoffPath, VeltoUpdateLimits::manifestBytes,
                                                                        *fileManager_);
        if (!read) return std::unexpected(read.error());
        handoff = std::move(*read);
        // Decoding takes any whole number as the schema, so a handoff with schema 2 gets this far
        // and is refused here.
        if (handoff->schema != 1) return failure("The updater handoff schema is unsupported.");
        const auto expected = VeltoUpdateStorage::resultURL(*fileManager_);
        if (!expected) return std::unexpected(expected.error());
        // The handoff does not choose where the result goes: its path must match the one worked
        // out here, and the write below uses the latter.
        if (standardizePath(handoff->resultPath) != standardizePath(*expected))
            return failure("The updater result path was not Velto's private result file.");
        return install(*handoff, parentPID, helperExecutable, options);
    }();

    using Outcome = VeltoUpdateInstallResult::Outcome;
    // Without a readable handoff the result carries build 0 and the version "Update".
    const VeltoUpdateInstallHandoff fields =
        handoff ? *handoff : VeltoUpdateInstallHandoff::make({}, {}, {}, 0, "Update", false, {}, {});
    const VeltoUpdateInstallResult result = VeltoUpdateInstallResult::make(
        installed ? Outcome::installed : Outcome::failed, fields.build, fields.version, fields.firstNoteLine,
        fields.notes, installed ? "Velto " + fields.version + " was installed." : description(installed.error()));
    // A failed write is ignored, and the caller still gets the result.
    if (resultPath) (void)VeltoUpdateStorage::write(result, *resultPath, *fileManager_);
    return result;
}

void VeltoUpdateInstaller::removeStaging(const std::string& stagingRoot) {
    VeltoUpdateStorage::removeOwnedStagingDirectory(stagingRoot, *fileManager_);
}

auto VeltoUpdateInstaller::install(const VeltoUpdateInstallHandoff& handoff, int32_t parentPID,
                                   const std::string& helperExecutable, const VeltoUpdateInstallerOptions& options)
    -> Result<void> {
    const auto installed = installedApplicationURL(helperExecutable);
    if (!installed) return std::unexpected(installed.error());
    // The handoff may name no other destination than the bundle this helper runs from.
    if (standardizePath(handoff.targetPath) != *installed)
        return failure("The updater refused a destination other than its own Velto.app.");

    const std::string staged = standardizePath(handoff.stagedApplicationPath);
    const std::string extracted = parentOf(staged);
    const std::string root = parentOf(extracted);
    // The staged path must be an owned root, then the extraction folder, then the bundle. A
    // refusal here returns without deleting anything, because the root is not yet known to be
    // Velto's own.
    if (lastComponent(staged) != VeltoUpdateArchiveStager::bundleName ||
        lastComponent(extracted) != VeltoUpdateArchiveStager::extractionName ||
        !VeltoUpdateStorage::ownsStagingDirectory(root))
        return failure("The staged application is outside Velto's private update directory.");

    // Every failure from here on removes the staging root.
    auto checked = [&]() -> Result<void> {
        // For kill, 0 and negative numbers address process groups, and 1 is the init process. With
        // its own identifier the helper would wait for itself until the time limit.
        if (parentPID < 2 || parentPID == ::getpid())
            return failure("The updater received an invalid Velto process identifier.");
        // The wait comes before the other checks and the swap, so that the bundle is not replaced
        // under a running application.
        if (auto waited = waitForParentExit(parentPID, options.parentExitTimeout); !waited) return waited;
        if (auto volume = requireSameVolume(*installed, staged); !volume) return volume;
        if (auto identity = seams_.identityCheck(staged, *installed, handoff.build, handoff.version); !identity)
            return std::unexpected(VeltoUpdateStorageError{identity.error()});
        // The swap and the backup change entries of the folder around the bundle, so that folder
        // has to be writable.
        if (!fileManager_->isWritable(parentOf(*installed)))
            return failure("This copy of Velto cannot replace itself at its installed location.");
        return {};
    }();
    if (!checked) {
        removeStaging(root);
        return checked;
    }

    // The backup lies beside the bundle, where a rename can bring it back. The random part keeps
    // it apart from a copy left by an earlier install.
    const std::string backup = parentOf(*installed) + "/.Velto-update-backup-" + randomUUID() + ".app";
    if (auto replaced = fileManager_->replaceItem(*installed, staged, backup); !replaced) {
        removeStaging(root);
        return platform(PrivateFileStep::publish, replaced.error());
    }
    if (auto finished = finish(handoff, *installed, backup, root, options); !finished) {
        // Staging goes after the rollback, which may register the old bundle again and needs the
        // scratch folder for it. If the rollback fails, the message names the backup's path;
        // otherwise the error from finish() is returned.
        const auto restored = rollBack(*installed, backup, root, options.registersApplication);
        removeStaging(root);
        if (!restored) return failure("The update failed and Velto's rollback copy remains at " + backup + ".");
        return finished;
    }
    // The new bundle is in place and may already be running: a rollback copy
    // that cannot be removed stays beside it.
    (void)fileManager_->removeItem(backup);
    removeStaging(root);
    return {};
}

auto VeltoUpdateInstaller::finish(const VeltoUpdateInstallHandoff& handoff, const std::string& installed,
                                  const std::string& backup, const std::string& stagingRoot,
                                  const VeltoUpdateInstallerOptions& options) -> Result<void> {
    // The backup has to exist first, since the identity check below compares against it and a
    // rollback depends on it.
    if (!fileManager_->attributes(backup))
        return failure("Velto's safe replacement did not preserve its rollback copy.");
    // After the swap the roles have moved: the installed path holds the new bundle and the backup
    // holds the one it replaced.
    if (auto identity = seams_.identityCheck(installed, backup, handoff.build, handoff.version); !identity)
        return std::unexpected(VeltoUpdateStorageError{identity.error()});
    if (options.registersApplication) {
        if (auto registered = seams_.registrar(installed, stagingRoot); !registered) return registered;
    }
    // The relaunch comes last because no later step may fail: a rollback would then pull the
    // bundle from under the running program.
    if (handoff.relaunch) return relaunch(installed);
    return {};
}

auto VeltoUpdateInstaller::waitForParentExit(pid_t pid, double timeout) -> Result<void> {
    const double start = uptime();
    // A negative or NaN timeout fails the comparison and becomes 0. The loop probes before it
    // looks at the clock, so even then the process is probed once.
    const double limit = timeout >= 0 ? timeout : 0;
    while (true) {
        const int probe = seams_.parentProbe(pid);
        // EPERM means the process exists under another user, so the wait goes on; any other error
        // counts as gone.
        if (probe != 0 && probe != EPERM) return {};
        if (uptime() >= start + limit) return failure("Velto did not quit before the updater's 30-second limit.");
        seams_.sleeper(0.05);
    }
}

auto VeltoUpdateInstaller::requireSameVolume(const std::string& installed, const std::string& staged) -> Result<void> {
    // Compares the device numbers of the two holding folders, because a rename cannot cross file
    // systems.
    const auto installedFolder = fileManager_->attributes(parentOf(installed));
    if (!installedFolder) return platform(PrivateFileStep::inspect, installedFolder.error());
    const auto stagedFolder = fileManager_->attributes(parentOf(staged));
    if (!stagedFolder) return platform(PrivateFileStep::inspect, stagedFolder.error());
    if (installedFolder->st_dev != stagedFolder->st_dev)
        return failure("The staged update is not on Velto's installed volume.");
    return {};
}

auto VeltoUpdateInstaller::rollBack(const std::string& installed, const std::string& backup,
                                    const std::string& stagingRoot, bool registersApplication) -> Result<void> {
    if (!fileManager_->attributes(backup)) return failure("Velto's rollback copy is missing.");
    // With a bundle still at the installed path the two trade places; with none there, the backup
    // simply moves in.
    if (fileManager_->attributes(installed)) {
        if (auto exchanged = fileManager_->exchangeItems(backup, installed); exchanged) {
            // The failed bundle now has the rollback copy's name.
            (void)fileManager_->removeItem(backup);
        } else if (exchanged.error() != EINVAL) {
            return platform(PrivateFileStep::publish, exchanged.error());
        } else {
            // An EINVAL from the exchange leads here: the failed bundle steps aside under a third
            // name to free the installed path for the backup.
            const std::string discard = parentOf(installed) + "/.Velto-update-discard-" + randomUUID() + ".app";
            if (auto moved = fileManager_->moveItem(installed, discard); !moved)
                return platform(PrivateFileStep::publish, moved.error());
            // If the backup cannot move in, the failed bundle is moved back, so that the installed
            // path is not left empty when that succeeds.
            if (auto moved = fileManager_->moveItem(backup, installed); !moved) {
                (void)fileManager_->moveItem(discard, installed);
                return platform(PrivateFileStep::publish, moved.error());
            }
            (void)fileManager_->removeItem(discard);
        }
    } else if (auto moved = fileManager_->moveItem(backup, installed); !moved) {
        return platform(PrivateFileStep::publish, moved.error());
    }
    // finish() may already have registered the new bundle, so the restored one is registered over
    // it.
    if (registersApplication) {
        if (auto registered = seams_.registrar(installed, stagingRoot); !registered) return registered;
    }
    removeStaging(stagingRoot);
    return {};
}

auto VeltoUpdateInstaller::relaunch(const std::string& installed) -> Result<void> {
    // Read from the bundle now in place, so an update may change the name of its executable.
    const auto metadata = VeltoUpdateCodeIdentity::metadata(installed);
    if (!metadata) return failure("The updated Velto could not be relaunched.");
    Process::Launch launch;
    launch.executable = BundleLayout::executable(installed, metadata->executable);
    launch.environment = relaunchEnvironment();
    // In a session of its own, the application is not reached by signals sent to the helper's
    // process group or terminal.
    launch.grouping = Process::Grouping::newSession;
    // posix_spawn reports a failed exec as its own error, so a launched
    // process is a started program; it is never waited for.
    if (!Process::launch(launch)) return failure("The updated Velto could not be relaunched.");
    return {};
}

} // namespace velto
