#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "desktop/framework/ActionResponder.hpp"
#include "desktop/update/VeltoUpdatePresentation.hpp"
#include "desktop/updatecore/VeltoStagedUpdate.hpp"
#include "desktop/updatecore/VeltoUpdateConfiguration.hpp"
#include "desktop/updatecore/VeltoUpdateTransporting.hpp"
#include "platform/bundle/MainBundle.hpp"
#include "platform/dispatch/Scheduler.hpp"
#include "platform/process/Process.hpp"

namespace velto {

class FileManager;
class NotificationCenter;
class SerialQueue;
class UserDefaults;
class VeltoUpdateArchiveStager;

// The application's one update coordinator: decides when to check, runs a
// check from the manifest through the download to the staged update, keeps
// the presentation the interface shows and posts `stateDidChange` on every
// change of it; at quit it hands a staged update to the update helper and
// at the next launch reports how the install ended. Main thread only.
class VeltoUpdateCoordinator : public QObject, public ActionResponder {
public:
    static constexpr std::string_view stateDidChange = "VeltoUpdateStateDidChange";
    static constexpr std::string_view automaticChecksKey = "VeltoAutomaticUpdateChecksEnabled";
    static constexpr std::string_view lastAutomaticCheckKey = "VeltoLastAutomaticUpdateCheck";
    static constexpr std::string_view workQueueName = "com.tessarwick.velto.updates";

    using TransportFactory = std::function<std::shared_ptr<VeltoUpdateTransporting>()>;
    using WorkQueue = std::function<void(Scheduler::Task)>;
    using HelperLauncher = std::function<std::expected<Process, int>(const Process::Launch&)>;
    // Reviews the edited documents in alerts of the given title; completes
    // with whether all were reviewed.
    using DocumentReview = std::function<void(const std::string& title, std::function<void(bool)>)>;
    // The document windows in the document controller's order.
    using WindowList = std::function<std::vector<QWidget*>()>;

    // What the coordinator reaches outside itself; every member left empty
    // takes the real one.
    struct Environment {
        std::shared_ptr<FileManager> fileManager;
        UserDefaults* defaults = nullptr;
        NotificationCenter* center = nullptr;
        TransportFactory transportFactory;
        std::shared_ptr<VeltoUpdateArchiveStager> stager;
        std::optional<MainBundle> bundle;
        // Seconds since 1970.
        std::function<double()> now;
        // Main-thread work and delays.
        std::shared_ptr<Scheduler> scheduler;
        // Runs the verification and staging step off the main thread.
        WorkQueue workQueue;
        // The running system's version, as "2.36".
        std::function<std::string()> systemVersion;
        std::optional<pid_t> processIdentifier;
        HelperLauncher launchHelper;
        DocumentReview reviewDocuments;
        std::function<void()> terminate;
    };

    // True when absent.
    static bool automaticChecksEnabled(const UserDefaults& defaults);
    static void setAutomaticChecksEnabled(bool enabled, UserDefaults& defaults);
    static bool automaticCheckIsDue(double lastCheck, double now);
    // The bundle's "CFBundleVersion" as a build number other than 0.
    static std::expected<uint64_t, VeltoUpdateFailure> installedBuild(const MainBundle& bundle);
    // The glibc of the running process.
    static std::string runningSystemVersion();

    VeltoUpdateCoordinator();
    explicit VeltoUpdateCoordinator(Environment environment);
    // A coordinator of the standard environment over `center`.
    explicit VeltoUpdateCoordinator(NotificationCenter& center);
    ~VeltoUpdateCoordinator() override;
    // Made on first use and never destroyed.
    static VeltoUpdateCoordinator& shared();

    NotificationCenter& center() const { return center_; }
    const VeltoUpdatePresentation& presentation() const { return presentation_; }
    bool installWhenQuitting() const { return installWhenQuitting_; }
    const std::optional<VeltoStagedUpdate>& readyUpdate() const { return readyUpdate_; }
    QWidget* shownPopover() const { return shownPopover_; }
    // The shell's document review and terminate, for "Restart Now", and its
    // document windows, where the popover looks for the toolbar's pill.
    void setShellHooks(DocumentReview review, std::function<void()> terminate, WindowList documentWindows = {});

    // Reads the last install's result, sweeps stale staging folders and
    // checks when an automatic check is due.
    void start();
    void check(bool manual);
    void checkForUpdates(QObject* sender = nullptr);
    void presentUpdate(QObject* sender = nullptr);
    void downloadUpdate();
    void toggleInstallWhenQuitting(bool on);
    void restartNow();
    // The hand-over to the update helper at quit.
    void applicationWillTerminate();
    // The notice of a just-installed update, once; none afterwards.
    std::optional<VeltoUpdateLaunchNotice> claimLaunchNotice();
    void presentInstalledNotes(const VeltoUpdateLaunchNotice& notice, QWidget* anchor);

    bool respondsToAction(std::string_view action) const override;
    void performAction(std::string_view action, QAction& item) override;

    // Sets the presentation and posts `stateDidChange`.
    void setPresentationForTesting(VeltoUpdatePresentation presentation) { publish(std::move(presentation)); }
    void setLaunchNoticeForTesting(std::optional<VeltoUpdateLaunchNotice> notice) { launchNotice_ = std::move(notice); }

private:
    using Failure = VeltoUpdateFailure;

    void requireMainThread(const char* operation) const;
    void publish(VeltoUpdatePresentation presentation);
    void cancelCurrentOperation();
    void manifestReceived(uint64_t generation, bool manual, const VeltoUpdateConfiguration& configuration,
                          uint64_t build, const VeltoUpdateTransporting::ManifestResult& result);
    std::expected<void, Failure> evaluate(const VeltoUpdateManifest& manifest, uint64_t generation, bool manual,
                                          const VeltoUpdateConfiguration& configuration, uint64_t build);
    void progressed(uint64_t generation, bool manual, const VeltoUpdateManifest& manifest, uint64_t bytes);
    void downloaded(uint64_t generation, bool manual, const std::string& root, const VeltoUpdateManifest& manifest,
                    const VeltoUpdateConfiguration& configuration, const std::string& application,
                    const VeltoUpdateTransporting::ArchiveResult& result);
    void stagingFinished(uint64_t generation, bool manual, const std::string& root,
                         const std::expected<VeltoStagedUpdate, Failure>& result);
    void finishWithFailure(const Failure& failure, bool manual, const std::optional<std::string>& discarding);
    void scheduleIdleReset(double seconds, uint64_t generation);
    void handOverFailed(const VeltoStagedUpdate& update, const std::string& message);
    void readInstallResult();
    std::string bundlePath() const;
    void showPopover(const VeltoUpdatePresentation& presentation, bool installWhenQuitting, QWidget* anchor);

    std::shared_ptr<FileManager> fileManager_;
    UserDefaults& defaults_;
    NotificationCenter& center_;
    TransportFactory transportFactory_;
    std::shared_ptr<VeltoUpdateArchiveStager> stager_;
    MainBundle bundle_;
    std::function<double()> now_;
    std::shared_ptr<Scheduler> scheduler_;
    std::unique_ptr<SerialQueue> ownQueue_;
    WorkQueue workQueue_;
    std::function<std::string()> systemVersion_;
    pid_t processIdentifier_;
    HelperLauncher launchHelper_;
    DocumentReview reviewDocuments_;
    std::function<void()> terminate_;
    WindowList documentWindows_;
    // Held weakly by everything handed to the transport or a queue.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);

    VeltoUpdatePresentation presentation_;
    bool installWhenQuitting_ = true;
    QPointer<QWidget> shownPopover_;
    std::shared_ptr<VeltoUpdateTransporting> transport_;
    std::optional<VeltoStagedUpdate> readyUpdate_;
    std::optional<VeltoUpdateLaunchNotice> launchNotice_;
    uint64_t generation_ = 0;
    std::optional<std::string> stagingRoot_;
    bool relaunchRequested_ = false;
    bool didLaunchInstaller_ = false;
    std::optional<Process> installerProcess_;
    double lastProgressPublish_ = -1e300;
};

} // namespace velto
