// The format bar's refresh() followed by place(inHost:), which run after every
// caret move, with the canvas's own providers at 100 caret positions spread
// across a 64 KiB mixed band (strong, emphasis and code spans, lists, quotes,
// headings, tables and plain text). Beside it, in the same run, one linear
// pass over the band's spans. Median and p99 per call are reported as
// counters (milliseconds); the target is a p99 under 0.5 ms.

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchCanvas.hpp"
#include "bench/BenchWidgets.hpp"
#include "desktop/canvas/chrome/VeltoMacFormatBar.hpp"

namespace velto {
namespace {

using Clock = std::chrono::steady_clock;

struct BarCanvas : bench::CanvasHost {
    BarCanvas() : CanvasHost(bench::mixedDocument(64 << 10), "formatbar") {
        const uint64_t size = editPath->source()->byteCount();
        for (int index = 0; index < 100; ++index) carets.push_back(size * static_cast<uint64_t>(index) / 100 + 7);
    }
    std::vector<uint64_t> carets;
};

BarCanvas& barCanvas() {
    bench::ensureWidgetApplication();
    // Kept alive at exit: its widgets must not outlive the application's teardown.
    static BarCanvas* canvas = new BarCanvas;
    return *canvas;
}

void BM_FormatBarRefreshAndPlace(benchmark::State& state) {
    BarCanvas& host = barCanvas();
    VeltoMacFormatBar* bar = host.canvas->formatBarForTesting();
    if (bar == nullptr) {
        state.SkipWithError("no format bar");
        return;
    }
    std::vector<double> milliseconds;
    for (auto _ : state) {
        for (uint64_t caret : host.carets) {
            state.PauseTiming();
            host.canvas->moveSelection(EditorSelection::caret(caret));
            state.ResumeTiming();
            const auto start = Clock::now();
            bar->refresh();
            bar->place(bar->parentWidget());
            milliseconds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
    }
    bench::reportPercentiles(state, std::move(milliseconds));
}
BENCHMARK(BM_FormatBarRefreshAndPlace)->Unit(benchmark::kMicrosecond);

void BM_LinearPassOverSpans(benchmark::State& state) {
    BarCanvas& host = barCanvas();
    const auto& spans = host.canvas->spans();
    std::vector<double> milliseconds;
    for (auto _ : state) {
        for (uint64_t caret : host.carets) {
            const auto start = Clock::now();
            std::size_t holding = 0;
            for (const SyntaxSpan& span : spans)
                holding += span.range.lowerBound <= caret && caret <= span.range.upperBound;
            benchmark::DoNotOptimize(holding);
            milliseconds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
    }
    state.counters["spans"] = static_cast<double>(spans.size());
    bench::reportPercentiles(state, std::move(milliseconds));
}
BENCHMARK(BM_LinearPassOverSpans)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velto

BENCHMARK_MAIN();
