// One committed edit of the theme editing model, as a slider drag commits on
// every move: `set` of a colour field of a built-in model (a copy of the
// JSON form, both JSON directions and a full validation) followed by `value`,
// beside one nlohmann parse and dump of the same definition's JSON text, the
// least a commit through JSON can cost. Median, p99 and maximum in
// milliseconds. Target: p99 at most 3 times the baseline's p99 of the same
// run (the frame budget of 2 ms stays the orientation).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/studio/VeltoThemeEditingModel.hpp"
#include "bench/BenchCanvas.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"
#include "editor/theme/VeltoThemeCoding.hpp"

namespace velto {
namespace {

using Clock = std::chrono::steady_clock;

template <class Work> void timed(benchmark::State& state, Work&& work) {
    std::vector<double> milliseconds;
    for (auto _ : state) {
        const auto start = Clock::now();
        work();
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        state.SetIterationTime(elapsed.count());
        milliseconds.push_back(elapsed.count() * 1000);
    }
    bench::reportPercentiles(state, std::move(milliseconds));
}

const VeltoThemeDefinition& definition() { return VeltoThemeCatalog::sharedDefinition(VeltoThemeName::veltoDark); }

void BM_JSONParseAndDumpBaseline(benchmark::State& state) {
    const std::string text = VeltoThemeCoding::encodeJSONText(definition()).value_or("");
    if (text.empty()) std::abort();
    timed(state, [&] { benchmark::DoNotOptimize(nlohmann::json::parse(text).dump()); });
}

void BM_CommitColourEdit(benchmark::State& state) {
    auto made = VeltoThemeEditingModel::make(definition());
    if (!made) std::abort();
    VeltoThemeEditingModel model = *made;
    const VeltoThemeFieldDescriptor* background = nullptr;
    for (const VeltoThemeFieldDescriptor& descriptor : model.descriptors()) {
        if (descriptor.jsonPath == "background") background = &descriptor;
    }
    if (background == nullptr) std::abort();
    const VeltoThemeFieldDescriptor field = *background;
    int step = 0;
    timed(state, [&] {
        VeltoThemeColorToken colour{(step++ % 256) / 255.0, 0.2, 0.3, 1.0};
        VeltoThemeEditingModel edited = model;
        if (!edited.set(VeltoThemeEditableValue{colour}, field)) std::abort();
        benchmark::DoNotOptimize(edited.value(field));
        model = std::move(edited);
    });
}

BENCHMARK(BM_JSONParseAndDumpBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(500);
BENCHMARK(BM_CommitColourEdit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(500);

} // namespace
} // namespace velto

BENCHMARK_MAIN();
