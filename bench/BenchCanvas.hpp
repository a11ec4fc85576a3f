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

// Headings, paragraphs with inline markup, loose lists, quotes, code and
// tables, about `bytes` long, the same every run.
inline std::string mixedDocument(std::size_t bytes) {
    std::string text;
    text.reserve(bytes + 512);
    for (std::size_t block = 0; text.size() < bytes; ++block) {
        const std::string n = std::to_string(block);
        switch (block % 6) {
        case 0: text += "## Section " + n + "\n\n"; break;
        case 1:
            text += "Paragraph " + n + " has **strong** and *emphasised* words, `inline code` and a "
                    "[link](https://example.com/" + n + ") in a sentence long enough to wrap once.\n\n";
            break;
        case 2: text += "- first item " + n + "\n\n- second item\n\n  - nested item\n\n"; break;
        case 3: text += "> A quoted line " + n + " of text.\n\n"; break;
        case 4: text += "```cpp\nint value = " + n + ";\nreturn value * 2;\n```\n\n"; break;
        case 5: text += "| a | b |\n|---|---|\n| " + n + " | two |\n\n"; break;
        }
    }
    return text;
}

// A configured canvas in rendered mode over `text`.
struct CanvasHost {
    // The canvas runs on `canvasScheduler` when one is given (the Qt main
    // loop, say), else on the manual queue.
    CanvasHost(const std::string& text, const std::string& tag, std::shared_ptr<Scheduler> canvasScheduler = nullptr)
        : folder(privateBenchFolder(tag)) {
        auto table = VeltoPieceTable::create(mappedDocumentHolding(text, tag));
        if (!table) std::abort();
        auto source = std::make_shared<PieceTableMarkdownSource>(*table);
        editPath = std::make_shared<EditorEditPath>(source, std::make_shared<ShiftRegistry>(), EditorSelection::caret(0));
        CanvasEnvironment environment;
        environment.scheduler = canvasScheduler ? canvasScheduler : scheduler;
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
