// Pointer and caret questions on a 64 KiB mixed band laid out with the real
// text system, the measurer warm: offset(at:) for a point in the middle of
// every display line, and motionTarget(.down, from:) followed by
// adjustedCaretOffset(_:forward:) from every line. Beside them, in the same
// run, one textProjection(for:) alone and one concealedRanges() alone, which
// both of the above call (the canvas keeps the last answer), and the
// concealment pass that answer is computed by. Median, p99 and maximum per call are reported as
// counters (milliseconds).

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/BenchLaidOutBand.hpp"
#include "desktop/canvas/VeltoMacCanvasView.hpp"
#include "editor/presentation/EditorConcealment.hpp"

namespace velto {
namespace {

using bench::band;
using bench::BandCanvas;
using bench::overEveryLine;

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

void BM_TextProjectionAlone(benchmark::State& state) { bench::textProjectionAlone(state); }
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
