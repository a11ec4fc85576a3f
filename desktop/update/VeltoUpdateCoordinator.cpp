/*
 * Carries an update check from the decision that it is due, through manifest, download and
 * staging, to a presentation of the outcome. Each check takes a new number from generation_, and
 * its callbacks bring that number back, so results of an earlier check are dropped. Callbacks also
 * hold alive_ weakly and test it before touching the coordinator. State changes belong to the main
 * thread; only sweeping and staging go to the work queue, and staging schedules its result back.
 * Every visible change passes through publish, and errors after the request has begun meet in
 * finishWithFailure.
 */
#include "desktop/update/VeltoUpdateCoordinator.hpp"

#include <gnu/libc-version.h>
#include <unistd.h>

#include <QAction>
#include <QDesktopServices>
#include <QUrl>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "desktop/updatecore/VeltoBoundedUpdateTransport.hpp"
#include "desktop/updatecore/VeltoUpdateArchiveStager.hpp"
#include "desktop/updatecore/VeltoUpdateLimits.hpp"
#include "desktop/updatecore/VeltoUpdateSystemVersion.hpp"
#include "platform/defaults/StoredBoolean.hpp"
#include "platform/defaults/UserDefaults.hpp"
#include "platform/dispatch/MainQueue.hpp"
#include "platform/dispatch/SerialQueue.hpp"
#include "platform/files/FileManager.hpp"
#include "platform/notifications/NotificationCenter.hpp"

namespace velto {
namespace {

using Kind = VeltoUpdatePresentationKind;

// Seconds the up-to-date message and a failure stay up before scheduleIdleReset clears them.
constexpr double currentDisplaySeconds = 6.0;
constexpr double failureDisplaySeconds = 10.0;
// Shortest gap in seconds between two published progress steps, so about ten a second at most.
constexpr double progressInterval = 0.1;

// Wall-clock time, because the value is stored and compared in a later run, which a steady clock
// would not allow. It can therefore jump backwards.
double secondsSince1970() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The leading decimal pieces of a version such as "2.36", at most three.
VeltoUpdateSystemVersion leadingVersion(std::string_view text) {
    // Pieces that are missing or unreadable stay 0: "2.36" gives 2, 36, 0, and so does "2.36-9",
    // since reading stops at the first character that is neither a digit nor the next dot.
    int64_t pieces[3] = {0, 0, 0};
    const char* cursor = text.data();
    const char* end = text.data() + text.size();
    for (int64_t& piece : pieces) {
        const auto [next, error] = std::from_chars(cursor, end, piece);
        if (error != std::errc()) break;
        cursor = next;
        if (cursor == end || *cursor != '.') break;
        ++cursor;
    }
    return {pieces[0], pieces[1], pieces[2]};
}

// Narrows a storage error to an update failure: the failure it carries is passed on as it is, and
// an error without one becomes invalidManifest with the given sentence.
template <typename T>
std::expected<T, VeltoUpdateFailure> asFailure(VeltoUpdateStorage::Result<T>&& result, const char* sentence) {
    if (result) return std::move(*result);
    if (const VeltoUpdateFailure* failure = result.error().failure()) return std::unexpected(*failure);
    return std::unexpected(VeltoUpdateFailure(VeltoUpdateFailure::Kind::invalidManifest, sentence));
}

} // namespace

bool VeltoUpdateCoordinator::automaticChecksEnabled(const UserDefaults& defaults) {
    return storedBoolean(defaults, automaticChecksKey, true);
}

void VeltoUpdateCoordinator::setAutomaticChecksEnabled(bool enabled, UserDefaults& defaults) {
    defaults.set(automaticChecksKey, PropertyList(enabled));
}

bool VeltoUpdateCoordinator::automaticCheckIsDue(double lastCheck, double now) {
    // 0 stands for never checked. A last check in the future means the clock was set back; with
    // 1000 stored and 900 now, the difference of -100 would otherwise hold checks off until the
    // clock caught up.
    return lastCheck == 0 || now < lastCheck || now - lastCheck >= VeltoUpdateLimits::automaticInterval;
}

// The whole text must be one decimal number that fits 64 bits, with one optional plus sign: "42"
// and "+42" give 42, while "42.1", "-1", "0" and "+" fail.
std::expected<uint64_t, VeltoUpdateFailure> VeltoUpdateCoordinator::installedBuild(const MainBundle& bundle) {
    const VeltoUpdateFailure failure(VeltoUpdateFailure::Kind::unavailable,
                                     "This build does not have a numeric update build number.");
    const std::optional<PropertyList> information = bundle.infoDictionary();
    const PropertyList* value = information ? information->find("CFBundleVersion") : nullptr;
    const std::string* text = value ? value->text() : nullptr;
    // An empty text must be turned away here, because front() below needs at least one character.
    if (!text || text->empty()) return std::unexpected(failure);
    std::string_view digits = *text;
    if (digits.front() == '+') digits.remove_prefix(1);
    uint64_t build = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), build);
    // from_chars stops quietly at the first non-digit, so "42.1" would read as 42 without the test
    // on end. The empty test comes first to keep front() from running on a lone "+" that was
    // stripped.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || digits.front() == '-' ||
        build == 0)
        return std::unexpected(failure);
    return build;
}

std::string VeltoUpdateCoordinator::runningSystemVersion() { return gnu_get_libc_version(); }

// Members are initialised in declaration order, and the default stager is built from
// *fileManager_, so fileManager_ has to stay declared before stager_. The defaults and the
// notification centre are kept as references and must outlive the coordinator.
VeltoUpdateCoordinator::VeltoUpdateCoordinator(Environment environment)
    : fileManager_(environment.fileManager ? environment.fileManager : FileManager::standard()),
      defaults_(environment.defaults ? *environment.defaults : UserDefaults::standard()),
      center_(environment.center ? *environment.center : NotificationCenter::defaultCenter()),
      transportFactory_(environment.transportFactory
                            ? std::move(environment.transportFactory)
                            : [] { return std::make_shared<VeltoBoundedUpdateTransport>(); }),
      stager_(environment.stager ? environment.stager : std::make_shared<VeltoUpdateArchiveStager>(*fileManager_)),
      bundle_(environment.bundle ? *environment.bundle : MainBundle::main()),
      now_(environment.now ? std::move(environment.now) : secondsSince1970),
      scheduler_(environment.scheduler ? environment.scheduler : MainQueue::qtScheduler()),
      systemVersion_(environment.systemVersion ? std::move(environment.systemVersion) : runningSystemVersion),
      processIdentifier_(environment.processIdentifier ? *environment.processIdentifier : getpid()),
      launchHelper_(environment.launchHelper ? std::move(environment.launchHelper) : Process::launch),
      reviewDocuments_(std::move(environment.reviewDocuments)), terminate_(std::move(environment.terminate)) {
    if (environment.workQueue) {
        workQueue_ = std::move(environment.workQueue);
    } else {
        // On Linux nice acts on the calling thread, so the call below is queued for the worker;
        // made directly, it would lower the constructing thread instead.
        ownQueue_ = std::make_unique<SerialQueue>(std::string(workQueueName));
        // The utility queue's priority: below the interface's work.
        ownQueue_->async([] { (void)nice(10); });
        // The function holds a plain pointer because std::function needs copyable captures. No
        // copy of workQueue_ may be used after ownQueue_ is gone.
        workQueue_ = [queue = ownQueue_.get()](Scheduler::Task task) { queue->async(std::move(task)); };
    }
}

VeltoUpdateCoordinator::VeltoUpdateCoordinator() : VeltoUpdateCoordinator(Environment{}) {}

VeltoUpdateCoordinator::VeltoUpdateCoordinator(NotificationCenter& center)
    : VeltoUpdateCoordinator([&center] {
          Environment environment;
          environment.center = &center;
          return environment;
      }()) {}

// Defined here because the header only declares SerialQueue, and unique_ptr needs the full type to
// delete it.
VeltoUpdateCoordinator::~VeltoUpdateCoordinator() = default;

VeltoUpdateCoordinator& VeltoUpdateCoordinator::shared() {
    // Never destroyed: its queue must not hold up the exit for an extraction.
    static VeltoUpdateCoordinator* coordinator = new VeltoUpdateCoordinator();
    return *coordinator;
}

// Replaces all three hooks at once, so a call that leaves out documentWindows clears an earlier
// list.
void VeltoUpdateCoordinator::setShellHooks(DocumentReview review, std::function<void()> terminate,
                                           WindowList documentWindows) {
    reviewDocuments_ = std::move(review);
    terminate_ = std::move(terminate);
    documentWindows_ = std::move(documentWindows);
}

// The coordinator's fields have no lock, so a call from another thread ends the process in every
// build instead of racing.
void VeltoUpdateCoordinator::requireMainThread(const char* operation) const {
    if (scheduler_->isMainThread()) return;
    std::fprintf(stderr, "VeltoUpdateCoordinator: %s called off the main thread\n", operation);
    std::abort();
}

void VeltoUpdateCoordinator::publish(VeltoUpdatePresentation presentation) {
    requireMainThread("publish");
    // An equal presentation posts nothing. The field is set before the post, so an observer that
    // reads presentation() gets the new value.
    if (presentation == presentation_) return;
    presentation_ = std::move(presentation);
    center_.post(stateDidChange, this);
}

// Goes two folders up from the resources: "/opt/Velto.app/Contents/Resources" gives
// "/opt/Velto.app". The work is on the text alone, so nothing proves that the result is a bundle,
// and callers test for ".app".
std::string VeltoUpdateCoordinator::bundlePath() const {
    const std::filesystem::path resources = std::filesystem::path(bundle_.resourceFolder()).lexically_normal();
    return resources.parent_path().parent_path().string();
}

void VeltoUpdateCoordinator::start() {
    requireMainThread("start");
    readInstallResult();
    const std::string path = bundlePath();
    // The task holds the stager and a copy of the path but not the coordinator, so it needs no
    // alive_ test.
    if (path.ends_with(".app"))
        workQueue_([stager = stager_, path] { stager->sweepStaleRoots(path); });
    if (!automaticChecksEnabled(defaults_)) return;
    const std::optional<PropertyList> stored = defaults_.object(lastAutomaticCheckKey);
    // The time may be stored as a real or an integer; an absent or other value counts as 0, which
    // makes a check due.
    const double lastCheck = stored ? stored->real().value_or(static_cast<double>(stored->integer().value_or(0))) : 0;
    if (automaticCheckIsDue(lastCheck, now_())) check(false);
}

void VeltoUpdateCoordinator::cancelCurrentOperation() {
    if (transport_) transport_->cancel();
    transport_.reset();
    // stagingFinished points both fields at the same folder, and the else keeps it from being
    // discarded twice.
    if (readyUpdate_) stager_->discard(readyUpdate_->rootURL);
    else if (stagingRoot_) stager_->discard(*stagingRoot_);
    readyUpdate_.reset();
    stagingRoot_.reset();
    // Switching off install-on-quit applies to one staged update; the next starts with it on
    // again.
    installWhenQuitting_ = true;
    didLaunchInstaller_ = false;
}

void VeltoUpdateCoordinator::check(bool manual) {
    requireMainThread("check");
    const Kind kind = presentation_.kind;
    // A running check is left alone, even by a manual call, and an automatic one keeps its
    // automatic behaviour.
    if (kind == Kind::checking || kind == Kind::downloading || kind == Kind::verifying) return;
    cancelCurrentOperation();
    // From here on, late callbacks and pending idle resets of earlier checks no longer match: a
    // reset scheduled under 4 does nothing once this makes 5.
    const uint64_t generation = ++generation_;
    const auto configuration = VeltoUpdateConfiguration::from(bundle_);
    // The build is read only when the configuration is good; otherwise the configuration's error
    // is carried along. A manual check shows the reason, an automatic one goes idle.
    const auto build = configuration ? installedBuild(bundle_) : std::unexpected(configuration.error());
    if (!configuration || !build) {
        const VeltoUpdateFailure& failure = configuration ? build.error() : configuration.error();
        publish(manual ? VeltoUpdatePresentation{Kind::unavailable, std::nullopt, failure.errorDescription(), 0, false}
                       : VeltoUpdatePresentation::idlePresentation());
        return;
    }
    // Stored before the request, so a failed or manual check also puts off the next automatic one
    // by the full interval.
    defaults_.set(lastAutomaticCheckKey, PropertyList(now_()));
    publish({Kind::checking, std::nullopt, "", 0, !manual});
    transport_ = transportFactory_();
    // The callback outlives this call, so it owns copies of the configuration and the build, and
    // tests alive before it uses this.
    transport_->fetchManifest(configuration->manifestURL(),
                              [this, alive = std::weak_ptr<int>(alive_), generation, manual,
                               configuration = *configuration, build = *build](const auto& result) {
                                  if (alive.lock()) manifestReceived(generation, manual, configuration, build, result);
                              });
}

void VeltoUpdateCoordinator::manifestReceived(uint64_t generation, bool manual,
                                              const VeltoUpdateConfiguration& configuration, uint64_t build,
                                              const VeltoUpdateTransporting::ManifestResult& result) {
    if (generation != generation_) return;
    if (!result) return finishWithFailure(result.error(), manual, std::nullopt);
    const auto manifest = VeltoUpdateManifest::decode(*result, configuration.manifestURL());
    if (!manifest) return finishWithFailure(manifest.error(), manual, std::nullopt);
    const auto evaluated = evaluate(*manifest, generation, manual, configuration, build);
    // evaluate publishes its other outcomes itself and returns an error only before it has
    // recorded a staging folder, so there is nothing to discard.
    if (!evaluated) finishWithFailure(evaluated.error(), manual, std::nullopt);
}

// Runs the tests that need no disk changes first: newer build, system version, installed bundle,
// writable location. Only an update that passes them all gets a staging folder and a download.
std::expected<void, VeltoUpdateFailure> VeltoUpdateCoordinator::evaluate(const VeltoUpdateManifest& manifest,
                                                                         uint64_t generation, bool manual,
                                                                         const VeltoUpdateConfiguration& configuration,
                                                                         uint64_t build) {
    if (!manifest.requiresNewerBuild(build)) {
        if (!manual) {
            publish(VeltoUpdatePresentation::idlePresentation());
            return {};
        }
        publish({Kind::current, std::nullopt, "Velto is up to date.", 0, false});
        scheduleIdleReset(currentDisplaySeconds, generation);
        return {};
    }
    const auto minimum = VeltoUpdateSystemVersion::parse(manifest.minimumSystemVersion);
    if (!minimum) return std::unexpected(minimum.error());
    // The pieces are compared as numbers: a system at 2.36 is refused when the manifest asks for
    // 2.38.
    if (leadingVersion(systemVersion_()) < *minimum)
        return std::unexpected(Failure(Failure::Kind::incompatibleSystem, "Velto " + manifest.version +
                                                                              " requires glibc " +
                                                                              manifest.minimumSystemVersion +
                                                                              " or newer."));
    const std::string application = bundlePath();
    if (!application.ends_with(".app"))
        return std::unexpected(
            Failure(Failure::Kind::unavailable, "Automatic updates are available only from an installed Velto.app."));
    // Replacing the bundle changes an entry in its parent folder, so it is the parent that must be
    // writable. The manifest goes into the presentation because downloadUpdate takes its address
    // from there.
    if (!fileManager_->isWritable(std::filesystem::path(application).parent_path().string())) {
        publish({Kind::downloadAvailable, manifest,
                 "This copy cannot replace itself automatically. Download the update instead.", 0, false});
        return {};
    }
    auto root = asFailure(stager_->prepareRoot(application), "Velto's update manifest could not be validated.");
    if (!root) return std::unexpected(root.error());
    // Recorded before the download begins, so that cancelCurrentOperation can remove the folder at
    // any later point.
    stagingRoot_ = *root;
    publish({Kind::downloading, manifest, "", 0, !manual});
    const std::weak_ptr<int> alive = alive_;
    transport_->downloadArchive(
        manifest.url, manifest.size, VeltoUpdateArchiveStager::archiveURL(*root),
        [this, alive, generation, manual, manifest](uint64_t bytes, uint64_t) {
            if (alive.lock()) progressed(generation, manual, manifest, bytes);
        },
        [this, alive, generation, manual, root = *root, manifest, configuration, application](const auto& result) {
            if (alive.lock()) downloaded(generation, manual, root, manifest, configuration, application, result);
        });
    return {};
}

void VeltoUpdateCoordinator::progressed(uint64_t generation, bool manual, const VeltoUpdateManifest& manifest,
                                        uint64_t bytes) {
    if (generation != generation_) return;
    const double now = now_();
    const double elapsed = now - lastProgressPublish_;
    // A report 0.04 seconds after the last published one is dropped, unless it has reached the
    // manifest's full size. The starting value of -1e300 lets the first report through.
    if (bytes != manifest.size && !(elapsed >= progressInterval)) return;
    lastProgressPublish_ = now;
    publish({Kind::downloading, manifest, "", bytes, !manual});
}

void VeltoUpdateCoordinator::downloaded(uint64_t generation, bool manual, const std::string& root,
                                        const VeltoUpdateManifest& manifest,
                                        const VeltoUpdateConfiguration& configuration, const std::string& application,
                                        const VeltoUpdateTransporting::ArchiveResult& result) {
    if (generation != generation_) return;
    // From here on a failure passes the root along, so that the partly filled folder is removed.
    if (!result) return finishWithFailure(result.error(), manual, root);
    publish({Kind::verifying, manifest, "", 0, !manual});
    // The task takes copies and shared pointers because it runs off the main thread, where the
    // coordinator's fields must not be read; this is only carried through to the scheduled step.
    workQueue_([this, alive = std::weak_ptr<int>(alive_), stager = stager_, scheduler = scheduler_,
                archive = *result, root, manifest, key = configuration.publicKey(), application, generation, manual] {
        // Merely spares the work when the coordinator is already gone. It may also go during
        // staging, which is why the scheduled step tests again before using this.
        if (!alive.lock()) return;
        auto update = stager->stage(archive, root, manifest, key, application);
        // Same idea as asFailure, but an error that carries no failure becomes an archive failure
        // here, not an invalid manifest.
        std::expected<VeltoStagedUpdate, Failure> outcome =
            update ? std::expected<VeltoStagedUpdate, Failure>(std::move(*update))
            : update.error().failure()
                ? std::unexpected(*update.error().failure())
                : std::unexpected(Failure(Failure::Kind::archive, "Velto could not validate the downloaded update."));
        scheduler->schedule(0, [this, alive, generation, manual, root, outcome = std::move(outcome)] {
            if (alive.lock()) stagingFinished(generation, manual, root, outcome);
        });
    });
}

void VeltoUpdateCoordinator::stagingFinished(uint64_t generation, bool manual, const std::string& root,
                                    const std::expected<VeltoStagedUpdate, Failure>& result) {
    if (generation != generation_) {
        // No field will ever refer to a stale result, so its folder has to be removed here or it
        // would stay behind.
        if (result) stager_->discard(result->rootURL);
        return;
    }
    if (!result) return finishWithFailure(result.error(), manual, root);
    readyUpdate_ = *result;
    // Keeps both fields on one folder, as cancelCurrentOperation expects.
    stagingRoot_ = result->rootURL;
    installWhenQuitting_ = true;
    publish({Kind::ready, result->manifest, "It\u2019ll install when you quit Velto.", 0, false});
}

void VeltoUpdateCoordinator::finishWithFailure(const Failure& failure, bool manual,
                                               const std::optional<std::string>& discarding) {
    if (discarding) stager_->discard(*discarding);
    // Forgets the recorded folder only when it is the one just discarded.
    if (stagingRoot_ == discarding) stagingRoot_.reset();
    transport_.reset();
    // An automatic check hides network trouble, such as being offline, but still shows other
    // failures, for example a bad manifest. A cancellation is hidden for manual checks too.
    const bool silent = (!manual && failure.kind() == Failure::Kind::network) ||
                        failure.kind() == Failure::Kind::cancelled;
    if (silent) return publish(VeltoUpdatePresentation::idlePresentation());
    const Kind kind = failure.kind() == Failure::Kind::unavailable ? Kind::unavailable : Kind::failed;
    publish({kind, std::nullopt, failure.errorDescription(), 0, false});
    // The callers have already matched their own number against generation_, so this is the failed
    // check's number.
    scheduleIdleReset(failureDisplaySeconds, generation_);
}

void VeltoUpdateCoordinator::scheduleIdleReset(double seconds, uint64_t generation) {
    scheduler_->schedule(seconds, [this, alive = std::weak_ptr<int>(alive_), generation] {
        if (!alive.lock() || generation != generation_) return;
        const Kind kind = presentation_.kind;
        // The generation alone is not enough, since setPresentationForTesting can change the
        // presentation without a new check. Kinds such as ready or downloadAvailable are left
        // standing.
        if (kind == Kind::current || kind == Kind::failed || kind == Kind::unavailable)
            publish(VeltoUpdatePresentation::idlePresentation());
    });
}

void VeltoUpdateCoordinator::checkForUpdates(QObject* sender) {
    requireMainThread("checkForUpdates");
    // A manual check would discard the staged update through cancelCurrentOperation, so a ready
    // one is shown instead.
    if (presentation_.kind == Kind::ready) return presentUpdate(sender);
    check(true);
}

void VeltoUpdateCoordinator::downloadUpdate() {
    if (presentation_.kind != Kind::downloadAvailable || !presentation_.manifest) return;
    const QUrl url(QString::fromStdString(presentation_.manifest->url), QUrl::StrictMode);
    // The address comes from the manifest, and only a well-formed https address with a host is
    // handed to the desktop; others are ignored without a message.
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty()) return;
    QDesktopServices::openUrl(url);
}

// The names must match those in performAction exactly, colon included; a name listed only here
// would be accepted and then do nothing.
bool VeltoUpdateCoordinator::respondsToAction(std::string_view action) const {
    return action == "checkForUpdates:" || action == "toggleInstallWhenQuitting:" || action == "restartNow:" ||
           action == "downloadUpdate:" || action == "presentUpdate:";
}

void VeltoUpdateCoordinator::performAction(std::string_view action, QAction& item) {
    if (action == "checkForUpdates:") checkForUpdates(&item);
    else if (action == "toggleInstallWhenQuitting:") toggleInstallWhenQuitting(item.isChecked());
    else if (action == "restartNow:") restartNow();
    else if (action == "downloadUpdate:") downloadUpdate();
    else if (action == "presentUpdate:") presentUpdate(&item);
}

} // namespace velto
