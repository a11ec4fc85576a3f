#pragma once

// Shared pieces of the canvas benchmarks: a canvas on a private store and a
// manual main queue in a 1200 × 900 scroll view, and the percentile counters.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchDocuments.hpp"
#include "desktop/canvas/CanvasImageArrivals.hpp"
#include "desktop/canvas/CanvasScrollView.hpp"
#include "desktop/canvas/VeltoMacCanvasView.hpp"
#include "markdown/storage/PieceTableMarkdownSource.hpp"
#include "markdown/storage/VeltoPieceTable.hpp"
#include "markdown/storage/VeltoPrivateTemporaryFiles.hpp"
#include "platform/defaults/UserDefaults.hpp"
#include "platform/dispatch/ManualScheduler.hpp"

namespace velto::bench {

// A new private folder under the temporary folder, named after `tag`.
inline std::string privateBenchFolder(const std::string& tag) {
    std::string path = VeltoPrivateTemporaryFiles::temporaryFolder() + "/velto-bench-" + tag + "-XXXXXX";
    if (::mkdtemp(path.data()) == nullptr) std::abort();
    return path;
}

// A configured canvas in rendered mode over `text`.
struct CanvasHost {
    CanvasHost(const std::string& text, const std::string& tag) : folder(privateBenchFolder(tag)) {
        auto table = VeltoPieceTable::create(mappedDocumentHolding(text, tag));
        if (!table) std::abort();
        auto source = std::make_shared<PieceTableMarkdownSource>(*table);
        editPath = std::make_shared<EditorEditPath>(source, std::make_shared<ShiftRegistry>(), EditorSelection::caret(0));
        CanvasEnvironment environment;
        environment.scheduler = scheduler;
        environment.center = &center;
        environment.defaults = &defaults;
        environment.clock = rawMonotonicClock();
        environment.arrivals = &arrivals;
        scrollView.resize(1200, 900);
        canvas = new VeltoMacCanvasView(nullptr, environment);
        scrollView.setCanvas(canvas);
        canvas->setMode(VeltoMacCanvasView::Mode::rendered);
        canvas->configure(editPath);
        scheduler->runDue();
    }

    std::string folder;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    UserDefaults defaults{UserDefaults::Options{folder, scheduler, nullptr}};
    NotificationCenter center{MainQueue(scheduler)};
    CanvasImageArrivals arrivals{MainQueue(scheduler)};
    std::shared_ptr<EditorEditPath> editPath;
    CanvasScrollView scrollView;
    VeltoMacCanvasView* canvas = nullptr;
};

// Median, p99 and maximum of per-iteration times, as counters.
inline void reportPercentiles(benchmark::State& state, std::vector<double> milliseconds) {
    if (milliseconds.empty()) return;
    std::sort(milliseconds.begin(), milliseconds.end());
    auto at = [&](double fraction) {
        return milliseconds[std::min(milliseconds.size() - 1, static_cast<std::size_t>(fraction * milliseconds.size()))];
    };
    state.counters["median_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = milliseconds.back();
}

} // namespace velto::bench
