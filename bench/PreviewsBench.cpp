// Previews and thumbnails: the thumbnailer program from start to exit
// beside a bare Qt start-up of the same kind (with each program's page
// faults per run), and the PNG encoding alone.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QImageReader>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchDocuments.hpp"
#include "bench/BenchMain.hpp"
#include "bench/BenchWidgets.hpp"
#include "platform/process/Process.hpp"
#include "thumbnailer/VeltoThumbnailPNG.hpp"

extern char** environ;

namespace velto {
namespace {

using Clock = std::chrono::steady_clock;

// The medians of the rows so far, by name, for the ratios.
std::map<std::string, double>& medians() {
    static std::map<std::string, double> values;
    return values;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The process environment with the session bus disabled, so the
// appearance portal's read ends at once.
const std::vector<std::string>& programEnvironment() {
    static const std::vector<std::string> environment = [] {
        std::vector<std::string> result;
        for (char** entry = environ; *entry != nullptr; ++entry)
            if (!std::string_view(*entry).starts_with("DBUS_SESSION_BUS_ADDRESS=")) result.emplace_back(*entry);
        result.emplace_back("DBUS_SESSION_BUS_ADDRESS=disabled:");
        return result;
    }();
    return environment;
}

std::string outputPath(int side) {
    return bench::benchFolder() + "/velto-bench-thumbnail-" + std::to_string(::getpid()) + "-" + std::to_string(side) +
           ".png";
}

// The files the rows write, removed when the program ends.
void removeWrittenFiles();

const std::string& megabyteFile() {
    static const std::string path = [] {
        std::atexit(removeWrittenFiles);
        return bench::writtenPrefix(bench::realisticDocument(VELTO_REALISTIC_DOCUMENT), 1 << 20,
                                    "velto-bench-previews-" + std::to_string(::getpid()) + ".md");
    }();
    return path;
}

void removeWrittenFiles() {
    ::unlink(megabyteFile().c_str());
    for (const int side : {128, 1024}) ::unlink(outputPath(side).c_str());
}

// Runs a program to its exit; its wall time in seconds, none when it
// could not start or did not exit with 0.
std::optional<double> runToExit(const std::string& program, const std::vector<std::string>& arguments) {
    Process::Launch launch;
    launch.executable = program;
    launch.arguments = arguments;
    launch.environment = programEnvironment();
    const auto start = Clock::now();
    auto process = Process::launch(launch);
    if (!process) return std::nullopt;
    process->waitUntilExit();
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    if (process->terminationReason() != Process::TerminationReason::exit || process->terminationStatus() != 0)
        return std::nullopt;
    return elapsed.count();
}

// The median of the iterations' times, and its ratio to the start-up row's.
void reportMedian(benchmark::State& state, const std::string& name, const std::vector<double>& milliseconds) {
    const double value = median(milliseconds);
    medians()[name] = value;
    state.counters["median_ms"] = value;
    if (name != "startup" && medians().contains("startup") && medians()["startup"] > 0)
        state.counters["vs_startup"] = value / medians()["startup"];
}

// Page faults of the programs run to their exit so far: on a virtual machine
// each fault costs microseconds, and their count does not move with the load.
long childPageFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

void timedProgram(benchmark::State& state, const std::string& name, const std::string& program,
                  const std::vector<std::string>& arguments) {
    std::vector<double> milliseconds;
    const long faultsBefore = childPageFaults();
    for (auto _ : state) {
        const auto seconds = runToExit(program, arguments);
        if (!seconds) return state.SkipWithError("the program failed");
        state.SetIterationTime(*seconds);
        milliseconds.push_back(*seconds * 1000);
    }
    reportMedian(state, name, milliseconds);
    if (!milliseconds.empty()) {
        state.counters["faults"] =
            static_cast<double>(childPageFaults() - faultsBefore) / static_cast<double>(milliseconds.size());
    }
}

void startupBaseline(benchmark::State& state) {
    timedProgram(state, "startup", VELTO_STARTUP_BINARY, {});
}

void thumbnailerPage1024(benchmark::State& state) {
    timedProgram(state, "page", VELTO_THUMBNAILER_BINARY, {"-s", "1024", megabyteFile(), outputPath(1024)});
}

// The page row beside another build's thumbnailer named by
// VELTO_BENCH_BASELINE_THUMBNAILER, the two run in turn on each iteration so
// that a changing load weighs on both alike; the row's time is this build's.
void thumbnailerPage1024AgainstBaseline(benchmark::State& state) {
    const char* baseline = std::getenv("VELTO_BENCH_BASELINE_THUMBNAILER");
    if (baseline == nullptr || *baseline == '\0')
        return state.SkipWithError("VELTO_BENCH_BASELINE_THUMBNAILER names no program");
    const std::vector<std::string> arguments{"-s", "1024", megabyteFile(), outputPath(1024)};
    std::vector<double> current;
    std::vector<double> before;
    for (auto _ : state) {
        const auto old = runToExit(baseline, arguments);
        const auto now = runToExit(VELTO_THUMBNAILER_BINARY, arguments);
        if (!old || !now) return state.SkipWithError("a program failed");
        state.SetIterationTime(*now);
        current.push_back(*now * 1000);
        before.push_back(*old * 1000);
    }
    reportMedian(state, "page_beside_baseline", current);
    const double baselineMedian = median(before);
    state.counters["baseline_ms"] = baselineMedian;
    if (medians().contains("startup") && medians()["startup"] > 0)
        state.counters["baseline_vs_startup"] = baselineMedian / medians()["startup"];
}

void thumbnailerCard128(benchmark::State& state) {
    timedProgram(state, "card", VELTO_THUMBNAILER_BINARY, {"-s", "128", megabyteFile(), outputPath(128)});
}

// Encoding the page the thumbnailer wrote, alone, as the thumbnailer encodes it.
void encodePage1024(benchmark::State& state) {
    const std::string written = outputPath(1024);
    if (::access(written.c_str(), R_OK) != 0 && !runToExit(VELTO_THUMBNAILER_BINARY, {"-s", "1024", megabyteFile(), written}))
        return state.SkipWithError("the thumbnailer failed");
    const QImage image = QImageReader(QString::fromStdString(written)).read();
    if (image.isNull()) return state.SkipWithError("no page image");
    std::vector<double> milliseconds;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto encoded = encodeThumbnailPNG(image);
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        if (!encoded) return state.SkipWithError("the page could not be encoded");
        state.SetIterationTime(elapsed.count());
        milliseconds.push_back(elapsed.count() * 1000);
        benchmark::DoNotOptimize(encoded->data());
    }
    reportMedian(state, "encode", milliseconds);
}

BENCHMARK(startupBaseline)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(thumbnailerPage1024)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(thumbnailerPage1024AgainstBaseline)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(25);
BENCHMARK(thumbnailerCard128)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(encodePage1024)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

} // namespace
} // namespace velto

int main(int argc, char** argv) {
    velto::bench::ensureWidgetApplication();
    return velto::bench::runRegisteredBenchmarks(argc, argv);
}
