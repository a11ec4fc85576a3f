// Pointer and caret questions on a 64 KiB mixed band laid out with the real
// text system, the measurer warm: offset(at:) for a point in the middle of
// every display line, and motionTarget(.down, from:) followed by
// adjustedCaretOffset(_:forward:) from every line. Beside them, in the same
// run, one textProjection(for:) alone and one concealedRanges() alone, which
// both of the above call (the canvas keeps the last answer), and the
// concealment pass that answer is computed by. Median, p99 and maximum per call are reported as
// counters (milliseconds).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchCanvas.hpp"
#include "bench/BenchWidgets.hpp"
#include "desktop/canvas/VeltoMacCanvasView.hpp"
#include "editor/presentation/EditorConcealment.hpp"

namespace velto {
namespace {

using Clock = std::chrono::steady_clock;
using bench::reportPercentiles;

constexpr std::size_t bandBytes = 64 << 10;

struct BandCanvas : bench::CanvasHost {
    BandCanvas() : CanvasHost(bench::mixedDocument(bandBytes), "hitmotion") {
        // A viewport taller than the document, so the band holds all of it.
        scrollView.resize(1200, 60000);
        scrollView.show();
        for (int pass = 0; pass < 8 && !coversEverything(); ++pass) canvas->reparseAndLayout();
        if (!coversEverything()) {
            std::fprintf(stderr, "the band does not hold the whole document\n");
            std::abort();
        }
        // Warm the measurer and the face caches once over every line.
        for (const EditorDisplayLine& line : lines()) canvas->offset(middle(line));
    }

    bool coversEverything() const {
        const auto& layout = canvas->layoutResultForTesting();
        return layout && layout->coveredRange.lowerBound == 0 &&
               layout->coveredRange.upperBound >= editPath->source()->byteCount();
    }
    const std::vector<EditorDisplayLine>& lines() const { return canvas->layoutResultForTesting()->lines; }
    QPointF middle(const EditorDisplayLine& line) const {
        return {canvas->originX(line) + line.width / 2.0 / 65536.0,
                canvas->topMargin() + (line.y + line.height / 2.0) / 65536.0};
    }
};

// Kept for the life of the process, like the application: closing its widgets
// from the exit handlers reaches Qt state already torn down.
BandCanvas& band() {
    static BandCanvas* canvas = [] {
        bench::ensureWidgetApplication();
        return new BandCanvas();
    }();
    return *canvas;
}

// Times `perform(line)` once per iteration, cycling through the band's lines.
template <class Perform>
void overEveryLine(benchmark::State& state, Perform perform) {
    auto& host = band();
    const std::vector<EditorDisplayLine> lines = host.lines();
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(state.max_iterations));
    std::size_t next = 0;
    for (auto _ : state) {
        const EditorDisplayLine& line = lines[next++ % lines.size()];
        const auto start = Clock::now();
        perform(host, line);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    state.counters["lines"] = static_cast<double>(lines.size());
    state.counters["band_bytes"] = static_cast<double>(host.editPath->source()->byteCount());
    reportPercentiles(state, std::move(times));
}

void BM_OffsetAtLineMiddles(benchmark::State& state) {
    overEveryLine(state, [](BandCanvas& host, const EditorDisplayLine& line) {
        benchmark::DoNotOptimize(host.canvas->offset(host.middle(line)));
    });
}
BENCHMARK(BM_OffsetAtLineMiddles)->Unit(benchmark::kMicrosecond)->Iterations(4000);

void BM_DownAndAdjustFromEveryLine(benchmark::State& state) {
    overEveryLine(state, [](BandCanvas& host, const EditorDisplayLine& line) {
        const uint64_t from = line.sourceRange.lowerBound + line.sourceRange.count() / 2;
        host.canvas->clearGoalColumn();
        const auto target = host.canvas->motionTarget(VeltoMacCanvasView::Motion::down, from);
        if (target) benchmark::DoNotOptimize(host.canvas->adjustedCaretOffset(*target, true));
    });
}
BENCHMARK(BM_DownAndAdjustFromEveryLine)->Unit(benchmark::kMicrosecond)->Iterations(4000);

void BM_TextProjectionAlone(benchmark::State& state) {
    const std::vector<ByteRange> concealed = band().canvas->concealedRanges();
    overEveryLine(state, [&](BandCanvas& host, const EditorDisplayLine& line) {
        benchmark::DoNotOptimize(host.canvas->textProjection(line, concealed));
    });
}
BENCHMARK(BM_TextProjectionAlone)->Unit(benchmark::kMicrosecond)->Iterations(4000);

void BM_ConcealedRangesAlone(benchmark::State& state) {
    overEveryLine(state, [](BandCanvas& host, const EditorDisplayLine&) {
        benchmark::DoNotOptimize(host.canvas->concealedRanges());
    });
}
BENCHMARK(BM_ConcealedRangesAlone)->Unit(benchmark::kMicrosecond)->Iterations(4000);

// The concealment pass itself, as a stale canvas cache would recompute it.
void BM_ConcealmentPassAlone(benchmark::State& state) {
    overEveryLine(state, [](BandCanvas& host, const EditorDisplayLine&) {
        const VeltoMacCanvasView& canvas = *host.canvas;
        const auto pass = EditorConcealment::concealedRanges(canvas.spans(), std::nullopt, canvas.concealTable());
        benchmark::DoNotOptimize(canvas.runTable().preservingLiteralFallbacks(pass.concealed));
    });
}
BENCHMARK(BM_ConcealmentPassAlone)->Unit(benchmark::kMicrosecond)->Iterations(4000);

} // namespace
} // namespace velto

BENCHMARK_MAIN();
