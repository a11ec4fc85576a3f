#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "desktop/updatecore/VeltoUpdateFailure.hpp"
#include "desktop/updatecore/VeltoUpdateInstallHandoff.hpp"
#include "desktop/updatecore/VeltoUpdateInstallResult.hpp"
#include "desktop/updatecore/VeltoUpdateLimits.hpp"
#include "desktop/updatecore/VeltoUpdateStorage.hpp"
#include "platform/files/FileManager.hpp"

namespace velto {

struct VeltoUpdateInstallerOptions {
    bool registersApplication = true;
    double parentExitTimeout = VeltoUpdateLimits::parentExitTimeout;
    // The relaunch is confirmed when the program has started, so nothing
    // waits for this long.
    double relaunchTimeout = VeltoUpdateLimits::requestTimeout;
};

// What an install calls outside its files; any seam left empty is the real one.
struct VeltoUpdateInstallerSeams {
    // Registers the bundle with the desktop, tool output going to the scratch folder.
    using Registrar = std::function<VeltoUpdateStorage::Result<void>(const std::string& application,
                                                                     const std::string& scratchRoot)>;
    using IdentityCheck = std::function<std::expected<void, VeltoUpdateFailure>(
        const std::string& candidate, const std::string& replacing, uint64_t build, const std::string& version)>;
    // 0 while the process exists, else the error of the probe (EPERM: it
    // exists but is another user's).
    using ParentProbe = std::function<int(pid_t)>;
    using Sleeper = std::function<void(double seconds)>;

    Registrar registrar = {};
    IdentityCheck identityCheck = {};
    ParentProbe parentProbe = {};
    Sleeper sleeper = {};
};

// Puts a staged update in place of the installed bundle once the application
// has quit, keeps a rollback copy until the new bundle is checked, registered
// and relaunched, puts the old bundle back on any failure before the
// relaunch, and writes the install result. Runs in the update helper.
class VeltoUpdateInstaller {
public:
    template <typename T>
    using Result = VeltoUpdateStorage::Result<T>;

    using Registrar = VeltoUpdateInstallerSeams::Registrar;
    using IdentityCheck = VeltoUpdateInstallerSeams::IdentityCheck;
    using ParentProbe = VeltoUpdateInstallerSeams::ParentProbe;
    using Sleeper = VeltoUpdateInstallerSeams::Sleeper;
    using Seams = VeltoUpdateInstallerSeams;

    static constexpr std::string_view helperName = "velto-updater";
    static constexpr std::string_view bundleName = "Velto.app";

    explicit VeltoUpdateInstaller(std::shared_ptr<FileManager> fileManager = FileManager::standard(), Seams seams = {});

    // One install; never fails: the result says how it ended and is written
    // to the private result file when that is known.
    VeltoUpdateInstallResult run(const std::string& handoffPath, int32_t parentPID, const std::string& helperExecutable,
                                 const VeltoUpdateInstallerOptions& options = {});

    // The bundle holding the helper at libexec/velto/velto-updater.
    static Result<std::string> installedApplicationURL(const std::string& helperExecutable);

    // kill(pid, 0), with an exited process its parent has not reaped yet counted as gone.
    static int probeProcess(pid_t pid);

private:
    Result<void> install(const VeltoUpdateInstallHandoff& handoff, int32_t parentPID,
                         const std::string& helperExecutable, const VeltoUpdateInstallerOptions& options);
    Result<void> finish(const VeltoUpdateInstallHandoff& handoff, const std::string& installed,
                        const std::string& backup, const std::string& stagingRoot,
                        const VeltoUpdateInstallerOptions& options);
    Result<void> waitForParentExit(pid_t pid, double timeout);
    Result<void> requireSameVolume(const std::string& installed, const std::string& staged);
    Result<void> rollBack(const std::string& installed, const std::string& backup, const std::string& stagingRoot,
                          bool registersApplication);
    Result<void> relaunch(const std::string& installed);
    void removeStaging(const std::string& stagingRoot);

    std::shared_ptr<FileManager> fileManager_;
    Seams seams_;
};

} // namespace velto
