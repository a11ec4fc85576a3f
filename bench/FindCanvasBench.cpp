// The canvas's incremental find against one uncut search in the same run.
//
// CanvasFind/<word>/<options>   a whole search of a 16 MiB Markdown document
//                               through the canvas's incremental find, in an
//                               offscreen window on the real Qt main loop,
//                               with the find bar's option sets ({} and
//                               {caseSensitive}) and words occurring fewer
//                               than 10,000 times. Counters: `slices`, the
//                               longest slice (`longest_ms`), the wall time
//                               from start to publication (`total_ms`), one
//                               uncut `advance` of an equal session over the
//                               same source (`uncut_ms`) and their ratio
//                               (`vsUncut`). Targets: no slice above 25 ms,
//                               `vsUncut` at most 1.3.

#include <QApplication>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchCanvas.hpp"
#include "bench/BenchFindDocument.hpp"
#include "bench/BenchWidgets.hpp"
#include "editor/find/EditorSearchSession.hpp"
#include "platform/dispatch/MainQueue.hpp"

namespace {

using namespace velto;
using Clock = std::chrono::steady_clock;

constexpr std::size_t documentBytes = 16u << 20;

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

EditorSearchOptions optionsFor(int64_t index) {
    return index == 0 ? EditorSearchOptions{} : EditorSearchOptions{EditorSearchOptions::caseSensitive};
}

// A canvas in rendered mode over the document, in a shown offscreen window,
// whose main queue is the Qt event loop.
struct Fixture {
    Fixture() {
        source = host.editPath->source();
        words = bench::findBenchWords(writer, [&](const std::string& word, EditorSearchOptions options) {
            const auto outcome = EditorSearch::run(source, bytesOf(word), options, 10000);
            return static_cast<int64_t>(outcome.result().matches.size()) + (outcome.result().reachedMatchLimit ? 1 : 0);
        });
        host.scrollView.show();
        QApplication::processEvents();
    }

    bool application = (bench::ensureWidgetApplication(), true); // before any widget
    bench::FindDocumentWriter writer{bench::findDocumentSeed};
    bench::CanvasHost host{writer.write(documentBytes), "find-canvas", MainQueue::qtScheduler()};
    std::shared_ptr<PieceTableMarkdownSource> source;
    std::vector<std::string> words;
};

Fixture& fixture() {
    static Fixture made;
    return made;
}

void CanvasFind(benchmark::State& state) {
    Fixture& f = fixture();
    const std::string& word = f.words[static_cast<std::size_t>(state.range(0))];
    const EditorSearchOptions options = optionsFor(state.range(1));
    state.SetLabel(word + (state.range(1) == 0 ? " {}" : " {caseSensitive}"));
    f.host.canvas->setFindOptionsForTesting(options);
    double total = 0;
    double uncut = 0;
    double longest = 0;
    int64_t slices = 0;
    std::size_t matches = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        f.host.canvas->startFind(word, false, std::nullopt);
        while (f.host.canvas->findIsSearching()) QApplication::processEvents(QEventLoop::AllEvents);
        total += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        slices = f.host.canvas->findSliceCount();
        longest = std::max(longest, f.host.canvas->findLongestSliceMilliseconds());
        matches = f.host.canvas->findMatches().size();
        QApplication::processEvents(); // the publication's repaint, after the search

        const auto uncutStart = Clock::now();
        EditorSearchSession session(f.source, bytesOf(word), options, 10000,
                                    VeltoMacCanvasView::findRegexInstructionLimit);
        const auto answer = session.advance(UINT64_MAX);
        uncut += std::chrono::duration<double, std::milli>(Clock::now() - uncutStart).count();
        if (!answer.isCompleted()) state.SkipWithError("one advance did not complete");
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["slices"] = static_cast<double>(slices);
    state.counters["longest_ms"] = longest;
    state.counters["total_ms"] = total / iterations;
    state.counters["uncut_ms"] = uncut / iterations;
    state.counters["vsUncut"] = total / uncut;
    state.counters["matches"] = static_cast<double>(matches);
}
BENCHMARK(CanvasFind)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
