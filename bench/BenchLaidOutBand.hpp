#pragma once

// A 64 KiB mixed band laid out whole with the real text system, the
// measurer warm, shared by the benchmarks that ask questions of its lines.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/BenchCanvas.hpp"
#include "bench/BenchWidgets.hpp"
#include "desktop/canvas/VeltoMacCanvasView.hpp"

namespace velto::bench {

inline constexpr std::size_t bandBytes = 64 << 10;

struct BandCanvas : CanvasHost {
    BandCanvas() : CanvasHost(mixedDocument(bandBytes), "band") {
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
inline BandCanvas& band() {
    static BandCanvas* canvas = [] {
        ensureWidgetApplication();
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
        const auto start = std::chrono::steady_clock::now();
        perform(host, line);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["lines"] = static_cast<double>(lines.size());
    state.counters["band_bytes"] = static_cast<double>(host.editPath->source()->byteCount());
    reportPercentiles(state, std::move(times));
}

// One textProjection(for:) alone per iteration, cycling through the lines.
inline void textProjectionAlone(benchmark::State& state) {
    const std::vector<ByteRange> concealed = band().canvas->concealedRanges();
    overEveryLine(state, [&](BandCanvas& host, const EditorDisplayLine& line) {
        benchmark::DoNotOptimize(host.canvas->textProjection(line, concealed));
    });
}

} // namespace velto::bench
