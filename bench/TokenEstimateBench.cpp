// The token estimate of a document, on the 64 KiB sample callers hand it:
//   TokenDetect     the content-profile detection pass;
//   TokenDescribe   the count and badge text for 16 MiB;
//   CountBytes      std::count of one byte over the same sample: the
//                   same-run baseline of one linear pass.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "editor/tokens/TokenEstimate.hpp"

namespace {

using namespace velto;

const std::vector<uint8_t>& sample() {
    static const std::vector<uint8_t> bytes = [] {
        std::string text;
        for (int block = 0; text.size() < TokenEstimate::sampleBytes; ++block)
            text += "## Section " + std::to_string(block) +
                    "\n\nA paragraph with *emphasis*, `code` and a [link](https://example.com).\n\n| a | b |\n|---|---|\n";
        text.resize(TokenEstimate::sampleBytes);
        return std::vector<uint8_t>(text.begin(), text.end());
    }();
    return bytes;
}

void TokenDetect(benchmark::State& state) {
    const auto& bytes = sample();
    for (auto _ : state) benchmark::DoNotOptimize(TokenEstimate::detect(bytes));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(TokenDetect);

void TokenDescribe(benchmark::State& state) {
    uint64_t bytes = 16u << 20;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(TokenEstimate::describe(bytes, TokenEstimatorModel::claude, TokenContentProfile::markdown));
    }
}
BENCHMARK(TokenDescribe);

void CountBytes(benchmark::State& state) {
    const auto& bytes = sample();
    for (auto _ : state) benchmark::DoNotOptimize(std::count(bytes.begin(), bytes.end(), uint8_t{'#'}));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(CountBytes);

} // namespace

BENCHMARK_MAIN();
