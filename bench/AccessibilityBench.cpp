// Accessibility answers of a canvas whose laid-out band holds at least
// 262,144 bytes of mixed Markdown (headings, paragraphs with emphasis, links
// and references, lists with tasks, quotes, code and tables): the value
// (`accessibilityValue()`), a fresh element tree (`accessibilityCache()`
// after a new layout pass, the pass itself not timed) and the Qt bridge's
// UTF-16 offset map, each with median, p99 and maximum in milliseconds;
// beside them `readText(in:)` of the same bytes as the same-run baseline.
// Target: each of the three under 10 ms.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchCanvas.hpp"
#include "bench/BenchWidgets.hpp"
#include "desktop/canvas/accessibility/VeltoMacAccessibilityCache.hpp"
#include "desktop/canvas/accessibility/VeltoMacAccessibilityOffsetMap.hpp"
#include "desktop/canvas/VeltoMacCanvasView.hpp"

namespace velto {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t bandBytes = 262144;

std::string mixedMarkdown(std::size_t bytes) {
    std::string text;
    text.reserve(bytes + 512);
    for (std::size_t block = 0; text.size() < bytes; ++block) {
        const std::string n = std::to_string(block);
        switch (block % 8) {
        case 0: text += "## Section " + n + "\n\n"; break;
        case 1:
            text += "Paragraph " + n + " has **strong**, *emphasised* and ~~struck~~ words, `code`, a [link](https://example.com/" +
                    n + ") and &amp; a reference :smile: that runs on.\n\n";
            break;
        case 2: text += "- first item " + n + "\n- [x] done task\n- [ ] open task\n  - nested item\n\n"; break;
        case 3: text += "> A quoted line " + n + " with *emphasis*.\n\n"; break;
        case 4: text += "```\nint value = " + n + ";\nreturn value;\n```\n\n"; break;
        case 5: text += "| A | B | C |\n|---|---|---|\n| a" + n + " | b | c |\n| d | e | f |\n\n"; break;
        case 6: text += "1. one\n2. two with [a link](x)\n\n"; break;
        case 7: text += "Plain closing paragraph " + n + ".\n\n---\n\n"; break;
        }
    }
    return text;
}

// A canvas laying out the first 300 KiB of a 1 MiB document, as a preview
// of that prefix does.
struct AccessibilityCanvas : bench::CanvasHost {
    AccessibilityCanvas() : CanvasHost(mixedMarkdown(1 << 20), "accessibility") {
        canvas->applyPreview(defaultVeltoThemeName, 14, 300 * 1024, 1);
        canvas->reparseAndLayout();
        scheduler->runDue();
        const auto& covered = canvas->layoutResult()->coveredRange;
        if (covered.upperBound - covered.lowerBound < bandBytes) std::abort();
    }

    ByteRange band() const {
        const auto range = canvas->accessibilityVisibleCharacterRange();
        return {static_cast<uint64_t>(range.location), static_cast<uint64_t>(range.location + range.length)};
    }
};

AccessibilityCanvas& sharedCanvas() {
    bench::ensureWidgetApplication();
    static AccessibilityCanvas* host = new AccessibilityCanvas();
    return *host;
}

template <class Work>
void timed(benchmark::State& state, Work&& work, const std::function<void()>& untimed = nullptr) {
    std::vector<double> milliseconds;
    for (auto _ : state) {
        if (untimed) untimed();
        const auto start = Clock::now();
        work();
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        state.SetIterationTime(elapsed.count());
        milliseconds.push_back(elapsed.count() * 1000);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bandBytes));
    bench::reportPercentiles(state, std::move(milliseconds));
}

void BM_ReadTextBaseline(benchmark::State& state) {
    auto& host = sharedCanvas();
    const ByteRange band = host.band();
    if (band.upperBound - band.lowerBound != bandBytes) std::abort();
    timed(state, [&] { benchmark::DoNotOptimize(host.editPath->source()->readText(band)); });
}

void BM_AccessibilityValue(benchmark::State& state) {
    auto& host = sharedCanvas();
    timed(state, [&] { benchmark::DoNotOptimize(host.canvas->accessibilityValue()); });
}

void BM_FreshAccessibilityCache(benchmark::State& state) {
    auto& host = sharedCanvas();
    std::size_t elements = 0;
    timed(
        state, [&] { elements = host.canvas->accessibilityCache().elements().size(); },
        [&] { host.canvas->relayoutCurrentBand(); });
    state.counters["elements"] = static_cast<double>(elements);
}

void BM_BridgeOffsetMap(benchmark::State& state) {
    auto& host = sharedCanvas();
    qsizetype characters = 0;
    timed(state, [&] { characters = VeltoMacAccessibilityOffsetMap::forBand(*host.canvas).text().size(); });
    state.counters["characters"] = static_cast<double>(characters);
}

BENCHMARK(BM_ReadTextBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_AccessibilityValue)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_FreshAccessibilityCache)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_BridgeOffsetMap)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
} // namespace velto

BENCHMARK_MAIN();
