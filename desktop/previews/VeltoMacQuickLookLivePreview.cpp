/*
 * Keeps a canvas in step with a file on disk by comparing file identities and merging differences
 * into the view. Events from the file monitor or the folder watch reach notice, which starts a
 * debounce timer; the timer inspects the path again and begins a background capture, whose outcome
 * returns through publish and publishOutcome to be merged and accepted, or retried. baseline_ is
 * the copy the next diff starts from, so it changes only after a merge succeeds. attemptIdentity_
 * lets one capture run at a time, and the two generation counters turn late callbacks into no-ops.
 */
#include "desktop/previews/VeltoMacQuickLookLivePreview.hpp"

#include <QtGlobal>

#include <algorithm>
#include <utility>

#include "desktop/previews/VeltoMacQuickLook.hpp"
#include "editor/editing/EditorEditPath.hpp"
#include "editor/liveedit/EditorLiveDiff.hpp"
#include "editor/liveedit/EditorLiveIntegration.hpp"
#include "markdown/storage/PieceTableMarkdownSource.hpp"
#include "markdown/storage/VeltoPieceTable.hpp"
#include "platform/dispatch/GlobalQueues.hpp"

namespace velto {

namespace {

using Unexpected = std::unexpected<VeltoMacQuickLookLiveFailure>;

VeltoMacQuickLookLiveFailure failureOf(const VeltoMacQuickLookError& error) {
    return std::visit([](const auto& failure) { return VeltoMacQuickLookLiveFailure(failure); }, error.failure);
}

// What makes a file appear at a name, or finishes writing it.
constexpr uint32_t returnEvents = IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE;

// Splits the path at its last slash: "/a/notes.md" watches "/a" for "notes.md", and "/notes.md"
// watches "/". A path without a slash or ending in one gives null, as does a watch that fails to
// start.
std::unique_ptr<FileEventSource> watchFolderOf(const std::string& path, std::function<void()> onEntry,
                                               const MainQueue& mainQueue) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size()) return nullptr;
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    auto source = FileEventSource::watchEntries(
        folder, returnEvents,
        [name = path.substr(slash + 1), onEntry = std::move(onEntry)](uint32_t, uint32_t, const std::string& entry) {
            // The watch reports every entry of the folder, so its other files are filtered out
            // here by exact name.
            if (entry == name) onEntry();
        },
        [mainQueue](std::function<void()> task) { mainQueue.async(std::move(task)); });
    return source ? std::move(*source) : nullptr;
}

} // namespace

// Leaves canvas empty, which create reads as the standard canvas services.
VeltoMacQuickLookLivePreviewEnvironment VeltoMacQuickLookLivePreviewEnvironment::standard() {
    VeltoMacQuickLookLivePreviewEnvironment environment;
    environment.runInBackground = [](std::function<void()> work) { GlobalQueues::utility().start(std::move(work)); };
    environment.startMonitor = [](const std::string& path, VeltoMacExternalFileMonitor::OnChange onChange,
                                  const MainQueue& mainQueue) {
        return VeltoMacExternalFileMonitor::start(path, std::move(onChange), mainQueue);
    };
    environment.watchFolder = watchFolderOf;
    environment.capture = [](const std::string& path, std::optional<VeltoRecoveryBaseIdentity> expected) {
        return VeltoMacQuickLookPrefixCapture::capture(path, expected);
    };
    return environment;
}

VeltoMacQuickLookLivePreview::VeltoMacQuickLookLivePreview(Private, std::string path,
                                                           VeltoMacQuickLookPrefixCapture baseline,
                                                           VeltoMacQuickLookLivePreviewEnvironment environment)
    : environment_(std::move(environment)), path_(std::move(path)), baseline_(std::move(baseline)) {}

std::expected<std::shared_ptr<VeltoMacQuickLookLivePreview>, VeltoMacQuickLookLiveFailure>
VeltoMacQuickLookLivePreview::create(const QUrl& fileURL, const QRect& frame, VeltoThemeName theme,
                                     VeltoMacQuickLookLivePreviewEnvironment environment) {
    return create(fileURL, frame, VeltoThemeSnapshot::builtIn(theme), std::move(environment));
}

std::expected<std::shared_ptr<VeltoMacQuickLookLivePreview>, VeltoMacQuickLookLiveFailure>
VeltoMacQuickLookLivePreview::create(const QUrl& fileURL, const QRect& frame, const VeltoThemeSnapshot& theme,
                                     VeltoMacQuickLookLivePreviewEnvironment environment) {
    if (!fileURL.isLocalFile()) return Unexpected(VeltoMacQuickLookLiveError::unavailable);
    std::string path = fileURL.toLocalFile().toStdString();
    // No identity is expected yet: whichever file is at the path becomes the baseline.
    auto baseline = environment.capture(path, std::nullopt);
    if (!baseline) return Unexpected(baseline.error());

    const CanvasEnvironment canvasEnvironment = environment.canvas.value_or(CanvasEnvironment::standard());
    // The canvas shares the baseline's mapping, so it is built before the baseline is moved into
    // the preview. Without a given zoom the frame's width decides: 380 gives 380 / 760 = 0.5, or
    // more if the theme's minimum body size asks for it.
    auto canvas = VeltoMacQuickLook::previewCanvas(baseline->mapped, path, theme,
                                                   VeltoMacQuickLook::maximumInspectedPrefixBytes, std::nullopt,
                                                   frame.width(), frame.height(),
                                                   theme.definition.typography.canvasBodySize, canvasEnvironment);
    if (!canvas) return Unexpected(failureOf(canvas.error()));

    auto preview = std::make_shared<VeltoMacQuickLookLivePreview>(Private{}, std::move(path), std::move(*baseline),
                                                                  std::move(environment));
    // Taken before the scroll view assumes ownership of the canvas.
    preview->canvas_ = canvas->get();
    // Released into a QPointer, which turns null if a host deletes the view. Until a host gives it
    // a parent, the destructor remains responsible for it.
    preview->scrollView_ = VeltoMacQuickLook::previewScrollView(std::move(*canvas), theme, frame).release();
    // Has to wait until a shared pointer owns the preview, because the watch callbacks are built
    // from weak_from_this(). The immediate check finds a change made since the first capture.
    preview->startWatching(true);
    return preview;
}

VeltoMacQuickLookLivePreview::~VeltoMacQuickLookLivePreview() {
    // The preview owns widgets: only the main thread may let it go.
    if (!environment_.mainQueue.isMainThread()) qFatal("A live preview was released off the main thread");
    monitor_.reset();
    folderWatch_.reset();
    // A view with a parent belongs to that parent, and deleting it here as well would destroy it
    // twice.
    if (scrollView_ && scrollView_->parent() == nullptr) delete scrollView_.data();
}

// Raising both generations voids monitor callbacks and timers already queued. A capture in
// progress still runs to its end, but publish drops its outcome. The view keeps showing its last
// copy.
void VeltoMacQuickLookLivePreview::cancel() {
    if (cancelled_) return;
    cancelled_ = true;
    ++monitorGeneration_;
    ++attemptGeneration_;
    monitor_.reset();
    folderWatch_.reset();
}

// Compares identities, not bytes, so a rewritten file with equal text still goes through a
// capture.
bool VeltoMacQuickLookLivePreview::showsBaseline(const VeltoExternalDiskState& state) const {
    return state == VeltoExternalDiskState::file(baseline_.identity);
}

void VeltoMacQuickLookLivePreview::observe(const VeltoExternalDiskState& state) {
    const bool missing = state.kind() == VeltoExternalDiskState::Kind::missing;
    if (missing == missing_) return;
    // Stored before the callback runs, so a callback that asks isMissing() gets the new answer.
    missing_ = missing;
    if (onMissingChanged_) onMissingChanged_(missing);
}

// Replaces any earlier watch. With checkNow the path is compared with the baseline at once;
// callers that have just given up pass false, so that the same failure does not immediately start
// another attempt.
void VeltoMacQuickLookLivePreview::startWatching(bool checkNow) {
    monitor_.reset();
    folderWatch_.reset();
    if (cancelled_) return;
    // Events still queued from the previous monitor carry the old number and are ignored.
    const uint64_t generation = ++monitorGeneration_;
    auto onChange = [weak = weak_from_this(), generation](const VeltoExternalDiskState& state) {
        const auto self = weak.lock();
        if (!self || self->cancelled_ || self->monitorGeneration_ != generation) return;
        self->notice(state);
    };
    monitor_ = environment_.startMonitor(path_, std::move(onChange), environment_.mainQueue);
    if (!monitor_) {
        lastFailure_ = "Quick Look could not watch the file";
        watchForReturn(generation);
        return;
    }
    if (!checkNow) return;
    // Inspected after the monitor has started: a change made before that point would bring no
    // event, and a check made earlier could miss it.
    const VeltoExternalDiskState state = VeltoExternalDiskState::inspect(path_);
    if (!showsBaseline(state)) notice(state);
}

void VeltoMacQuickLookLivePreview::watchForReturn(uint64_t generation) {
    if (!environment_.watchFolder) return;
    folderWatch_ = environment_.watchFolder(
        path_,
        [weak = weak_from_this(), generation] {
            const auto self = weak.lock();
            if (!self || self->cancelled_ || self->monitorGeneration_ != generation) return;
            self->noticeReturn(VeltoExternalDiskState::inspect(self->path_));
        },
        environment_.mainQueue);
    // A missing file may have come back before the folder's watch began.
    const VeltoExternalDiskState state = VeltoExternalDiskState::inspect(path_);
    // A file that is present but cannot be watched is only recorded. Noticing it here would turn
    // every surrender in retryOrGiveUp into a new attempt.
    if (missing_)
        noticeReturn(state);
    else
        observe(state);
}

void VeltoMacQuickLookLivePreview::noticeReturn(const VeltoExternalDiskState& state) {
    observe(state);
    if (state.kind() != VeltoExternalDiskState::Kind::file) return;
    // A file at the name again earns a fresh series of attempts.
    retryCount_ = 0;
    notice(state);
}

void VeltoMacQuickLookLivePreview::notice(const VeltoExternalDiskState& state) {
    observe(state);
    // Tested after observe, since its callback may have cancelled the preview.
    if (cancelled_ || showsBaseline(state)) return;
    // A change during a capture only leaves a mark, which publishOutcome follows up once the
    // attempt has ended.
    if (attemptIdentity_)
        rescanAfterAttempt_ = true;
    else
        scheduleDebounce();
}

// Gathers a burst of notices into one timer. The timer is not extended by later notices; it
// inspects the path when it fires, so it sees the state at that moment and not the one that was
// first reported.
void VeltoMacQuickLookLivePreview::scheduleDebounce() {
    if (cancelled_ || attemptIdentity_ || debounceScheduled_) return;
    debounceScheduled_ = true;
    environment_.mainQueue.asyncAfter(debounceSeconds, [weak = weak_from_this(), generation = attemptGeneration_] {
        const auto self = weak.lock();
        if (!self) return;
        // Cleared before the checks below, as a flag left standing would block every later
        // debounce.
        self->debounceScheduled_ = false;
        if (self->cancelled_ || self->attemptGeneration_ != generation) return;
        const VeltoExternalDiskState state = VeltoExternalDiskState::inspect(self->path_);
        self->observe(state);
        if (!self->showsBaseline(state)) self->beginAttempt(state);
    });
}

void VeltoMacQuickLookLivePreview::beginAttempt(const VeltoExternalDiskState& state) {
    if (cancelled_ || attemptIdentity_) return;
    if (state.kind() != VeltoExternalDiskState::Kind::file) {
        // A file being replaced can be absent for a moment, so this counts as a failed attempt and
        // is tried again.
        retryOrGiveUp("Quick Look could not find a stable replacement at the file path");
        return;
    }
    const uint64_t generation = ++attemptGeneration_;
    const VeltoRecoveryBaseIdentity identity = state.identity();
    attemptIdentity_ = identity;
    // Copies of the closures share the handoff, so the one strong reference
    // travels to the main queue whatever the executors copy.
    auto handoff = std::make_shared<Handoff>(Handoff{shared_from_this()});
    // The closure takes copies of the path, the capture function and the queue, so the background
    // thread touches no member of the preview.
    environment_.runInBackground([handoff, path = path_, identity, generation, capture = environment_.capture,
                                  mainQueue = environment_.mainQueue] {
        // The shared pointer lets a copyable task carry the outcome, which is then moved out on
        // the main queue.
        auto outcome = std::make_shared<VeltoMacQuickLookCaptureOutcome>(
            VeltoMacQuickLookCaptureOutcome::of(capture(path, identity)));
        mainQueue.async([handoff, outcome, identity, generation] {
            publish(std::move(handoff->preview), std::move(*outcome), generation, identity);
        });
    });
}

// Takes the reference by value, so that if it is the last one the preview is destroyed here, on
// the main thread. An outcome counts only if both its generation and its identity match the
// current attempt.
void VeltoMacQuickLookLivePreview::publish(std::shared_ptr<VeltoMacQuickLookLivePreview> preview,
                                           VeltoMacQuickLookCaptureOutcome outcome, uint64_t generation,
                                           const VeltoRecoveryBaseIdentity& identity) {
    // Held by nobody else: the preview is gone, and goes here.
    if (!preview || preview.use_count() == 1) return;
    auto& self = *preview;
    if (self.cancelled_ || self.attemptGeneration_ != generation || self.attemptIdentity_ != identity) return;
    // Cleared first, because scheduleDebounce refuses to work while an attempt is marked as
    // running, and a retry would be lost.
    self.attemptIdentity_.reset();
    self.publishOutcome(std::move(outcome));
}

void VeltoMacQuickLookLivePreview::publishOutcome(VeltoMacQuickLookCaptureOutcome outcome) {
    if (const auto* failed = std::get_if<VeltoMacQuickLookCaptureOutcome::Failed>(&outcome.value)) {
        retryOrGiveUp(failed->text);
    } else if (std::holds_alternative<VeltoMacQuickLookCaptureOutcome::ChangedAgain>(outcome.value)) {
        retryOrGiveUp("the file kept changing while Quick Look captured it");
    } else {
        auto& capture = std::get<VeltoMacQuickLookPrefixCapture>(outcome.value);
        // The path may have changed between the capture and this moment; only a copy that still
        // matches it is merged.
        if (VeltoExternalDiskState::inspect(path_) != VeltoExternalDiskState::file(capture.identity)) {
            retryOrGiveUp("the file changed again before Quick Look could publish it");
            return;
        }
        // merge diffs against the old baseline, so accept may replace it only afterwards. If
        // merging fails, the baseline and the view stay as they were and the watch starts again
        // without a check.
        if (auto merged = merge(capture); merged) {
            accept(std::move(capture));
        } else {
            lastFailure_ = message(merged.error());
            startWatching(false);
        }
    }
    if (!rescanAfterAttempt_) return;
    rescanAfterAttempt_ = false;
    if (!showsBaseline(VeltoExternalDiskState::inspect(path_))) scheduleDebounce();
}

// With a maximum of 4, failures one to three schedule another debounce and the fourth records its
// text and goes back to watching. The count is not reset here: only accept and noticeReturn do
// that.
void VeltoMacQuickLookLivePreview::retryOrGiveUp(const std::string& text) {
    ++retryCount_;
    if (retryCount_ < maximumAttempts) {
        scheduleDebounce();
        return;
    }
    lastFailure_ = text;
    startWatching(false);
}

std::expected<void, VeltoMacQuickLookLiveFailure>
VeltoMacQuickLookLivePreview::merge(const VeltoMacQuickLookPrefixCapture& capture) {
    const EditorLiveDiffResult diff = EditorLiveEdits::diffPrefix(*baseline_.mapped, *capture.mapped,
                                                                  VeltoMacQuickLook::maximumInspectedPrefixBytes);
    // A change beyond the inspected 128 KiB also ends here: the canvas is left alone, yet the
    // caller still accepts the new baseline.
    if (diff.kind() == EditorLiveDiffResult::Kind::unchanged) return {};
    if (diff.kind() != EditorLiveDiffResult::Kind::change) return Unexpected(VeltoMacQuickLookLiveError::unexpectedLimit);
    const EditorLiveExternalChange change = diff.externalChanges()->front();
    // The canvas pointer is null once a host has destroyed the view.
    if (!canvas_ || !canvas_->editPath()) return Unexpected(VeltoMacQuickLookLiveError::unavailable);

    const auto plan = EditorLiveEdits::integrate(change, std::nullopt);
    if (!plan) return Unexpected(plan.error());
    // Moves the selection along with the change, so that it is not left at its old offsets in the
    // new text.
    const auto selection = plan->transform(canvas_->editPath()->selection());
    if (!selection) return Unexpected(selection.error());
    auto table = VeltoPieceTable::create(capture.mapped, VeltoPieceTableLimits{});
    if (!table) return Unexpected(table.error());
    auto source = std::make_shared<PieceTableMarkdownSource>(*table);
    const uint64_t length = source->byteCount();
    // Keeps the selection inside the new copy: an offset of 500 in a source of 300 bytes becomes
    // 300.
    const EditorSelection clamped(std::min(selection->anchor, length), std::min(selection->focus, length));
    auto editPath = std::make_shared<EditorEditPath>(std::move(source), std::make_shared<ShiftRegistry>(), clamped);
    canvas_->adoptLiveEditPath(std::move(editPath), plan->changedRangeInCombinedDocument, &*plan,
                               change.replacementByteCount, std::nullopt);
    return {};
}

// The new baseline is stored before the watch restarts, since the check in startWatching compares
// the path with it. A fresh baseline also earns a full series of attempts.
void VeltoMacQuickLookLivePreview::accept(VeltoMacQuickLookPrefixCapture capture) {
    baseline_ = std::move(capture);
    observe(VeltoExternalDiskState::file(baseline_.identity));
    ++acceptedDiskChangeCount_;
    retryCount_ = 0;
    lastFailure_.reset();
    startWatching(true);
}

} // namespace velto
