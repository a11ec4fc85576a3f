#pragma once

#include <QPointer>
#include <QRect>
#include <QUrl>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "desktop/canvas/VeltoMacCanvasView.hpp"
#include "desktop/documents/VeltoExternalDiskState.hpp"
#include "desktop/documents/VeltoMacExternalFileMonitor.hpp"
#include "desktop/previews/VeltoMacPreviewScrollView.hpp"
#include "desktop/previews/VeltoMacQuickLookLivePreviewCapture.hpp"
#include "editor/theme/VeltoThemeName.hpp"
#include "editor/theme/VeltoThemeSnapshot.hpp"
#include "platform/dispatch/MainQueue.hpp"
#include "platform/watch/FileEventSource.hpp"

namespace velto {

// What a live preview needs from its surroundings; tests replace parts.
struct VeltoMacQuickLookLivePreviewEnvironment {
    using Capture = std::function<std::expected<VeltoMacQuickLookPrefixCapture, VeltoMacQuickLookLiveFailure>(
        const std::string& path, std::optional<VeltoRecoveryBaseIdentity> expected)>;
    using StartMonitor = std::function<std::unique_ptr<VeltoMacExternalFileMonitor>(
        const std::string& path, VeltoMacExternalFileMonitor::OnChange onChange, const MainQueue& mainQueue)>;
    // Watches the folder holding `path` and calls `onEntry` on the main queue
    // whenever an entry of the path's name is created, moved in or written.
    using WatchFolder = std::function<std::unique_ptr<FileEventSource>(
        const std::string& path, std::function<void()> onEntry, const MainQueue& mainQueue)>;

    MainQueue mainQueue = MainQueue::standard();
    // Runs a capture on the global utility queue.
    std::function<void(std::function<void()>)> runInBackground;
    StartMonitor startMonitor;
    WatchFolder watchFolder;
    Capture capture;
    // The preview canvas's services; the standard ones when none.
    std::optional<CanvasEnvironment> canvas;

    static VeltoMacQuickLookLivePreviewEnvironment standard();
};

// A read-only preview of a file's beginning that follows later changes of
// the file without ever reading the shown text from it: every update copies
// the first 256 KiB into a private file checked by the file's identity
// (off the main thread, after a quiet period of 0.08 s), diffs its first
// 128 KiB against the shown copy and hands the change to the canvas as a
// live edit. Failed updates are retried three times, then recorded; the
// view keeps its last accepted copy. While the path names no file the
// preview says so, and it watches the folder for the name to come back:
// a file created there again is shown. Generation counters void late work,
// and `cancel()` stops everything. Main thread only; owned through a
// shared pointer, which a running capture holds until its outcome is back
// on the main thread, so the preview is always released there.
class VeltoMacQuickLookLivePreview : public std::enable_shared_from_this<VeltoMacQuickLookLivePreview> {
public:
    static constexpr double debounceSeconds = 0.08;
    static constexpr int maximumAttempts = 4;

    // Copies and shows the file of `fileURL` in a scroll view of `frame`,
    // then watches it. `unavailable` for a URL that is not a file URL; else
    // the error of the first capture or of the canvas's piece table.
    static std::expected<std::shared_ptr<VeltoMacQuickLookLivePreview>, VeltoMacQuickLookLiveFailure>
    create(const QUrl& fileURL, const QRect& frame, const VeltoThemeSnapshot& theme,
           VeltoMacQuickLookLivePreviewEnvironment environment = VeltoMacQuickLookLivePreviewEnvironment::standard());
    static std::expected<std::shared_ptr<VeltoMacQuickLookLivePreview>, VeltoMacQuickLookLiveFailure>
    create(const QUrl& fileURL, const QRect& frame, VeltoThemeName theme,
           VeltoMacQuickLookLivePreviewEnvironment environment = VeltoMacQuickLookLivePreviewEnvironment::standard());

    // Stops the watch; deletes the scroll view unless a host has taken it.
    ~VeltoMacQuickLookLivePreview();
    VeltoMacQuickLookLivePreview(const VeltoMacQuickLookLivePreview&) = delete;
    VeltoMacQuickLookLivePreview& operator=(const VeltoMacQuickLookLivePreview&) = delete;

    // The view to show, and the canvas inside it.
    VeltoMacPreviewScrollView* scrollView() const { return scrollView_; }
    VeltoMacCanvasView* canvas() const { return canvas_; }

    // Whether the path named no file when it was last looked at; the
    // callback hears every change of it.
    bool isMissing() const { return missing_; }
    void setOnMissingChanged(std::function<void(bool missing)> onMissingChanged) {
        onMissingChanged_ = std::move(onMissingChanged);
    }

    uint64_t acceptedDiskChangeCountForTesting() const { return acceptedDiskChangeCount_; }
    const std::optional<std::string>& lastFailureForTesting() const { return lastFailure_; }
    // The copy the canvas shows.
    const VeltoMacQuickLookPrefixCapture& baselineForTesting() const { return baseline_; }

    // Stops watching and voids all pending work; harmless when repeated.
    void cancel();

private:
    struct Private {};

public:
    VeltoMacQuickLookLivePreview(Private, std::string path, VeltoMacQuickLookPrefixCapture baseline,
                                 VeltoMacQuickLookLivePreviewEnvironment environment);

private:
    // A strong reference on its way through a background capture and back.
    struct Handoff {
        std::shared_ptr<VeltoMacQuickLookLivePreview> preview;
    };

    VeltoMacQuickLookLivePreviewEnvironment environment_;
    QPointer<VeltoMacPreviewScrollView> scrollView_;
    QPointer<VeltoMacCanvasView> canvas_;
    uint64_t acceptedDiskChangeCount_ = 0;
    std::optional<std::string> lastFailure_;
    std::string path_;
    VeltoMacQuickLookPrefixCapture baseline_;
    std::unique_ptr<VeltoMacExternalFileMonitor> monitor_;
    // The folder's watch while the file itself cannot be watched.
    std::unique_ptr<FileEventSource> folderWatch_;
    bool missing_ = false;
    std::function<void(bool)> onMissingChanged_;
    uint64_t monitorGeneration_ = 0;
    uint64_t attemptGeneration_ = 0;
    std::optional<VeltoRecoveryBaseIdentity> attemptIdentity_;
    bool debounceScheduled_ = false;
    bool rescanAfterAttempt_ = false;
    int retryCount_ = 0;
    bool cancelled_ = false;

    bool showsBaseline(const VeltoExternalDiskState& state) const;
    // Records whether the path names no file, telling the callback of a change.
    void observe(const VeltoExternalDiskState& state);
    void startWatching(bool checkNow);
    // While the file cannot be watched: the folder's events for its name.
    void watchForReturn(uint64_t generation);
    void noticeReturn(const VeltoExternalDiskState& state);
    void notice(const VeltoExternalDiskState& state);
    void scheduleDebounce();
    void beginAttempt(const VeltoExternalDiskState& state);
    static void publish(std::shared_ptr<VeltoMacQuickLookLivePreview> preview, VeltoMacQuickLookCaptureOutcome outcome,
                        uint64_t generation, const VeltoRecoveryBaseIdentity& identity);
    void publishOutcome(VeltoMacQuickLookCaptureOutcome outcome);
    void retryOrGiveUp(const std::string& text);
    std::expected<void, VeltoMacQuickLookLiveFailure> merge(const VeltoMacQuickLookPrefixCapture& capture);
    void accept(VeltoMacQuickLookPrefixCapture capture);
};

} // namespace velto
