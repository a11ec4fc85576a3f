// The token estimate's recount after an edit past the leading sample
// (`refreshTokenCount()` of the document toolbar, on the main thread): the
// content profile kept from the last detection, the readout and the popup's
// menu, in a real document window over 1 and 60 MiB files.
//   RefreshTokenCount/<MiB>    the whole recount;
//   ByteTableBaseline          a bare loop counting the same 65,536 bytes
//                              against a 256-entry table.
// Target: under 0.15 ms at both sizes, equal within noise (the cost must not
// grow with the document). Files live in $VELTO_BENCH_FOLDER, else the
// current folder.

#include <array>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "bench/BenchDocumentFile.hpp"
#include "bench/BenchWidgets.hpp"
#include "desktop/window/VeltoMacDocumentWindow.hpp"
#include "editor/tokens/TokenEstimate.hpp"
#include "platform/defaults/UserDefaults.hpp"

namespace {

using namespace velto;
using bench::DocumentFile;
using bench::MiB;

void RefreshTokenCount(benchmark::State& state) {
    bench::ensureWidgetApplication();
    const DocumentFile file(state.range(0) * MiB);
    const std::string defaultsFolder = file.path() + ".defaults";
    {
        UserDefaults defaults{UserDefaults::Options{defaultsFolder, nullptr, nullptr}};
        VeltoMacDocumentEnvironment environment = VeltoMacDocumentEnvironment::standard();
        environment.defaults = &defaults;
        VeltoMacWindowedDocument document(environment);
        if (!document.loadContents(file.path(), false, false)) std::abort();
        document.makeWindowControllers();
        VeltoMacDocumentToolbar& toolbar = document.toolbarController();
        for (auto _ : state) {
            toolbar.refreshTokenCount();
            benchmark::ClobberMemory();
        }
        state.counters["sampleBytes"] = static_cast<double>(TokenEstimate::sampleBytes);
        document.close();
    }
    std::filesystem::remove_all(defaultsFolder);
}
BENCHMARK(RefreshTokenCount)->Arg(1)->Arg(60)->Unit(benchmark::kMicrosecond);

void ByteTableBaseline(benchmark::State& state) {
    std::vector<uint8_t> sample(TokenEstimate::sampleBytes);
    uint32_t seed = 42;
    for (uint8_t& byte : sample) byte = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    std::array<uint8_t, 256> classes{};
    for (std::size_t index = 0; index < classes.size(); ++index) classes[index] = static_cast<uint8_t>(index % 5);
    for (auto _ : state) {
        std::array<uint64_t, 5> counts{};
        for (const uint8_t byte : sample) ++counts[classes[byte]];
        benchmark::DoNotOptimize(counts);
    }
}
BENCHMARK(ByteTableBaseline)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
