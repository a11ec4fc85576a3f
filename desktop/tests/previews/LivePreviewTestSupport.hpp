#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "desktop/previews/VeltoMacQuickLookLivePreview.hpp"
#include "desktop/tests/canvas/CanvasTestSupport.hpp"
#include "desktop/tests/documents/DocumentFileTestSupport.hpp"
#include "platform/dispatch/ManualScheduler.hpp"

namespace velto::testing {

// The surroundings of a live preview under test: a manual main queue, a
// utility queue stepped by the test, and real file watches whose reports the
// test delivers itself (`fire`), so every step happens when the test says.
struct LivePreviewHarness {
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    CanvasServices services;
    std::deque<std::function<void()>> background;
    VeltoMacExternalFileMonitor::OnChange onChange;
    int watchesStarted = 0;
    // The folder's watch while the file cannot be watched.
    std::function<void()> onEntry;
    int folderWatchesStarted = 0;
    // Runs as the folder's watch starts, before the preview looks at the path.
    std::function<void()> whileFolderWatchStarts;
    // Replace the first capture and the captures of updates when set.
    VeltoMacQuickLookLivePreviewEnvironment::Capture firstCapture;
    VeltoMacQuickLookLivePreviewEnvironment::Capture updateCapture;
    int capturesTaken = 0;

    LivePreviewHarness() { ensureWidgetApplication(); }
    ~LivePreviewHarness() {
        background.clear();
        scheduler->discardPending();
        services.scheduler().discardPending();
    }

    VeltoMacQuickLookLivePreviewEnvironment environment() {
        VeltoMacQuickLookLivePreviewEnvironment environment;
        environment.mainQueue = MainQueue(scheduler);
        environment.canvas = services.environment();
        environment.runInBackground = [this](std::function<void()> work) { background.push_back(std::move(work)); };
        environment.startMonitor = [this](const std::string& path, VeltoMacExternalFileMonitor::OnChange handler,
                                          const MainQueue&) {
            // The watch's own reports go nowhere: the test delivers them.
            auto monitor = VeltoMacExternalFileMonitor::start(path, [](const VeltoExternalDiskState&) {},
                                                              MainQueue(std::make_shared<ManualScheduler>()));
            if (monitor) {
                ++watchesStarted;
                onChange = std::move(handler);
            }
            return monitor;
        };
        environment.watchFolder = [this](const std::string& path, std::function<void()> handler,
                                         const MainQueue&) -> std::unique_ptr<FileEventSource> {
            auto source = FileEventSource::watchEntries(
                path.substr(0, path.rfind('/')), IN_CREATE, [](uint32_t, uint32_t, const std::string&) {},
                [](std::function<void()>) {});
            if (!source) return nullptr;
            ++folderWatchesStarted;
            onEntry = std::move(handler);
            if (whileFolderWatchStarts) whileFolderWatchStarts();
            return std::move(*source);
        };
        environment.capture = [this](const std::string& path, std::optional<VeltoRecoveryBaseIdentity> expected) {
            ++capturesTaken;
            if (!expected && firstCapture) return firstCapture(path, expected);
            if (expected && updateCapture) return updateCapture(path, expected);
            return VeltoMacQuickLookPrefixCapture::capture(path, expected);
        };
        return environment;
    }

    // The watch reports what is at the path now.
    void fire(const std::string& path) const {
        if (onChange) onChange(VeltoExternalDiskState::inspect(path));
    }
    // The folder's watch reports an entry of the file's name.
    void fireEntry() const {
        if (onEntry) onEntry();
    }
    // Runs the oldest piece of background work on this thread.
    bool runBackground() {
        if (background.empty()) return false;
        auto work = std::move(background.front());
        background.pop_front();
        work();
        return true;
    }
    // The quiet period passes, the capture runs, its outcome is published.
    void attempt() {
        scheduler->advance(VeltoMacQuickLookLivePreview::debounceSeconds);
        if (runBackground()) scheduler->runDue();
    }
    // A report of the watch, then one attempt.
    void update(const std::string& path) {
        fire(path);
        attempt();
    }
};

// The whole text a canvas shows.
inline std::string shownText(const VeltoMacCanvasView& canvas) {
    const auto& source = canvas.editPath()->source();
    return source->readText({0, source->byteCount()});
}

} // namespace velto::testing
