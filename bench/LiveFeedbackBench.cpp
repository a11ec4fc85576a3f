// The live-edit conflict markers on a 64 KiB mixed band laid out whole with
// the real text system: layoutLiveEditConflictMarkers() repeated as a
// refresh calls it, with 512 conflicts (the change tracker's cap) and with
// 16, each inside a display line of its own, so that every marker measures
// a different line. Beside them, in the same run, one pass over the band's
// display lines, one textProjection(for:) alone and the projections of the
// 512 conflicts' lines in a row, the baselines of the targets: with 512 conflicts a p99 under 16 ms or under 512 projections
// plus 2 ms, whichever is larger; with 16, under 1 ms. Median, p99 and
// maximum per call are reported as counters (milliseconds).

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/BenchLaidOutBand.hpp"
#include "desktop/canvas/VeltoMacCanvasView.hpp"

namespace velto {
namespace {

using bench::band;
using bench::BandCanvas;
using bench::overEveryLine;

// `count` conflicts spread evenly over the band's lines that have text on
// both sides of their middle, each the middle third of its line.
std::vector<EditorLiveConflict> conflictsInOwnLines(BandCanvas& host, std::size_t count) {
    std::vector<const EditorDisplayLine*> candidates;
    for (const EditorDisplayLine& line : host.lines())
        if (line.sourceRange.count() >= 6 && line.width > 0) candidates.push_back(&line);
    std::vector<EditorLiveConflict> conflicts;
    if (candidates.size() < count) return conflicts;
    for (std::size_t index = 0; index < count; ++index) {
        const ByteRange line = candidates[index * candidates.size() / count]->sourceRange;
        const uint64_t third = line.count() / 3;
        conflicts.push_back({{line.lowerBound + third, line.upperBound - third}, {'m'}, {'d'}});
    }
    return conflicts;
}

void BM_LayoutConflictMarkers(benchmark::State& state) {
    auto& host = band();
    VeltoMacCanvasView& canvas = *host.canvas;
    const auto count = static_cast<std::size_t>(state.range(0));
    auto conflicts = conflictsInOwnLines(host, count);
    if (conflicts.size() != count) {
        state.SkipWithError("the band has too few lines");
        return;
    }
    canvas.setLiveEditConflicts(std::move(conflicts), false);
    if (canvas.liveEditConflictMarkerCountForTesting() != count) {
        state.SkipWithError("not every conflict has a marker");
        return;
    }
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        canvas.layoutLiveEditConflictMarkers();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    canvas.setLiveEditConflicts({}, false);
    state.counters["conflicts"] = static_cast<double>(count);
    state.counters["lines"] = static_cast<double>(host.lines().size());
    bench::reportPercentiles(state, std::move(times));
}
BENCHMARK(BM_LayoutConflictMarkers)->Arg(512)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_LayoutConflictMarkers)->Arg(16)->Unit(benchmark::kMicrosecond)->Iterations(1000);

// The floor of the 512-conflict layout: the text projections of the same
// 512 lines, made one after another.
void BM_ProjectionsOfConflictLines(benchmark::State& state) {
    auto& host = band();
    const auto conflicts = conflictsInOwnLines(host, 512);
    const std::vector<ByteRange> concealed = host.canvas->concealedRanges();
    std::vector<const EditorDisplayLine*> lines;
    for (const EditorLiveConflict& conflict : conflicts)
        for (const EditorDisplayLine& line : host.lines())
            if (line.sourceRange.contains(conflict.range)) lines.push_back(&line);
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const EditorDisplayLine* line : lines) benchmark::DoNotOptimize(host.canvas->textProjection(*line, concealed));
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["lines"] = static_cast<double>(lines.size());
    bench::reportPercentiles(state, std::move(times));
}
BENCHMARK(BM_ProjectionsOfConflictLines)->Unit(benchmark::kMillisecond)->Iterations(60);

// What each conflict's search for its lines costs: every display line's
// source range against one range.
void BM_PassOverBandLines(benchmark::State& state) {
    overEveryLine(state, [](BandCanvas& host, const EditorDisplayLine& line) {
        std::size_t overlapping = 0;
        for (const EditorDisplayLine& other : host.lines())
            overlapping += other.sourceRange.upperBound > line.sourceRange.lowerBound &&
                           other.sourceRange.lowerBound < line.sourceRange.upperBound;
        benchmark::DoNotOptimize(overlapping);
    });
}
BENCHMARK(BM_PassOverBandLines)->Unit(benchmark::kMicrosecond)->Iterations(4000);

void BM_TextProjectionAlone(benchmark::State& state) { bench::textProjectionAlone(state); }
BENCHMARK(BM_TextProjectionAlone)->Unit(benchmark::kMicrosecond)->Iterations(4000);

} // namespace
} // namespace velto

BENCHMARK_MAIN();
