// The second half of the update coordinator: the install-when-quitting
// choice, restarting to install, the hand-over to the update helper at quit
// and the result of the previous install.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>

#include "desktop/update/VeltoUpdateCoordinator.hpp"
#include "desktop/updatecore/VeltoUpdateArchiveStager.hpp"
#include "desktop/updatecore/VeltoUpdateInstallHandoff.hpp"
#include "desktop/updatecore/VeltoUpdateInstallResult.hpp"
#include "desktop/updatecore/VeltoUpdateLimits.hpp"
#include "desktop/updatecore/VeltoUpdateStorage.hpp"
#include "desktop/updatecore/VeltoBoundedUpdateTransport.hpp"
#include "platform/bundle/BundleLayout.hpp"
#include "platform/files/FileManager.hpp"

namespace velto {
namespace {

using Kind = VeltoUpdatePresentationKind;

// A symlink to a regular file passes. The error_code overload makes a missing path or a failed
// lookup return false instead of throwing.
bool isExecutableFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

} // namespace

void VeltoUpdateCoordinator::toggleInstallWhenQuitting(bool on) { installWhenQuitting_ = on; }

// Does nothing without a ready update. Otherwise the document review decides through the callback
// whether to quit; with no review hook set, the restart goes ahead at once.
void VeltoUpdateCoordinator::restartNow() {
    if (!readyUpdate_) return;
    // The review may answer after this coordinator is gone, so the callback holds only a weak
    // token and checks it before touching any member.
    auto finished = [this, alive = std::weak_ptr<int>(alive_)](bool reviewed) {
        if (!alive.lock()) return;
        if (!reviewed) {
            relaunchRequested_ = false;
            return;
        }
        // Both flags must be set before terminate_ runs, because applicationWillTerminate reads
        // them: the first picks installing over discarding, the second is passed on in the
        // handoff.
        installWhenQuitting_ = true;
        relaunchRequested_ = true;
        if (terminate_) terminate_();
    };
    if (reviewDocuments_) reviewDocuments_("Restart Velto", std::move(finished));
    else finished(true);
}

void VeltoUpdateCoordinator::applicationWillTerminate() {
    requireMainThread("applicationWillTerminate");
    if (!didLaunchInstaller_ && readyUpdate_) {
        // A copy, because readyUpdate_ is reset below while the staged paths and manifest are
        // still needed.
        const VeltoStagedUpdate update = *readyUpdate_;
        if (!installWhenQuitting_) {
            stager_->discard(update.rootURL);
            readyUpdate_.reset();
        } else {
            // Set before the first step that can fail, so a repeated call never starts a second
            // hand-over, even though a failed one leaves readyUpdate_ filled.
            didLaunchInstaller_ = true;
            const std::string helper = BundleLayout::updaterHelper(bundlePath());
            const auto result = VeltoUpdateStorage::resultURL(*fileManager_);
            const std::string handoffPath =
                (std::filesystem::path(update.rootURL) / VeltoUpdateStorage::handoffFileName).string();
            if (!isExecutableFile(helper)) {
                handOverFailed(update, "Velto's installer helper is missing.");
            } else if (!result) {
                handOverFailed(update, result.error().description());
            } else {
                (void)fileManager_->removeItem(*result);
                // The old result file is removed before this point, so the next launch cannot
                // mistake an earlier outcome for this one.
                const auto handoff = VeltoUpdateInstallHandoff::make(
                    bundlePath(), std::filesystem::path(update.applicationURL).lexically_normal().string(), *result,
                    update.manifest.build, update.manifest.version, relaunchRequested_,
                    update.manifest.firstNoteLine(), update.manifest.notes);
                // The helper receives only this file's path and Velto's process id as arguments,
                // so the handoff has to be on disk before the launch.
                const auto written = VeltoUpdateStorage::write(handoff, handoffPath, *fileManager_);
                if (!written) {
                    handOverFailed(update, written.error().description());
                } else {
                    Process::Launch launch;
                    launch.executable = helper;
                    launch.arguments = {handoffPath, std::to_string(processIdentifier_)};
                    // In a session of its own the helper is outside Velto's process group and does
                    // not receive signals sent to that group.
                    launch.grouping = Process::Grouping::newSession;
                    auto process = launchHelper_(launch);
                    if (!process) {
                        handOverFailed(update, "Velto could not start its installer helper.");
                    } else {
                        // From here the staged files are left in place for the helper, which needs
                        // the handoff stored among them, so the coordinator drops its own
                        // references without discarding.
                        installerProcess_.emplace(std::move(*process));
                        readyUpdate_.reset();
                        stagingRoot_.reset();
                    }
                }
            }
        }
    }
    // Runs on every path, including when no update is ready.
    VeltoBoundedUpdateTransport::abandonAll();
}

// Records the failure in the same file the helper's result is read from, so readInstallResult can
// show the message at the next launch. The staged update is discarded even when no result path is
// available.
void VeltoUpdateCoordinator::handOverFailed(const VeltoStagedUpdate& update, const std::string& message) {
    const VeltoUpdateManifest& manifest = update.manifest;
    const auto result = VeltoUpdateInstallResult::make(VeltoUpdateInstallResult::Outcome::failed, manifest.build,
                                                       manifest.version, manifest.firstNoteLine(), manifest.notes,
                                                       message);
    if (const auto path = VeltoUpdateStorage::resultURL(*fileManager_))
        (void)VeltoUpdateStorage::write(result, *path, *fileManager_);
    stager_->discard(update.rootURL);
}

void VeltoUpdateCoordinator::readInstallResult() {
    const auto path = VeltoUpdateStorage::resultURL(*fileManager_);
    if (!path) return;
    std::error_code error;
    // symlink_status does not follow links, so a dangling link still counts as present and reaches
    // the removal at the end.
    if (!std::filesystem::exists(std::filesystem::symlink_status(*path, error))) return;
    const auto result = VeltoUpdateStorage::read<VeltoUpdateInstallResult>(*path, VeltoUpdateLimits::manifestBytes,
                                                                          *fileManager_);
    if (!result) {
        publish({Kind::failed, std::nullopt, "Velto could not read its updater result.", 0, false});
    } else if (result->schema == 1) {
        const auto running = installedBuild(bundle_);
        if (result->outcome == VeltoUpdateInstallResult::Outcome::installed) {
            // The notice needs proof that the new build is the one running: a result for build 42
            // read by build 41 sets none.
            if (running && *running == result->build)
                launchNotice_ = VeltoUpdateLaunchNotice{result->version, result->firstNoteLine, result->notes};
        } else {
            publish({Kind::failed, std::nullopt, result->message, 0, false});
        }
    }
    (void)fileManager_->removeItem(*path);
}

std::optional<VeltoUpdateLaunchNotice> VeltoUpdateCoordinator::claimLaunchNotice() {
    requireMainThread("claimLaunchNotice");
    // The exchange empties the member, so a second call returns nullopt and the notes are offered
    // once.
    return std::exchange(launchNotice_, std::nullopt);
}

} // namespace velto
