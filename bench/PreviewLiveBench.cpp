// One update of the live preview of a 1 MiB file whose first line another
// program changed, in a 760 x 1000 preview:
//   LiveUpdate  the main-thread part, from the capture's outcome reaching the
//               main queue to the end of the publish (path inspection, the
//               diff of the two 128 KiB prefixes, the merge into a new edit
//               path and the canvas's adoption, which parses and lays out
//               the whole 128 KiB prefix, and the watch started again), with
//               `reparseMs` the same canvas's reparseAndLayout alone right
//               after (the baseline; target: the update at most 1.5 times
//               it), `ratio` the two's quotient, and `utilityMs` the
//               background capture of the 256 KiB prefix beside them.
// Each iteration checks that the update was accepted and shown.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>

#include <benchmark/benchmark.h>

#include "bench/BenchDocuments.hpp"
#include "bench/BenchWidgets.hpp"
#include "desktop/previews/VeltoMacQuickLookLivePreview.hpp"
#include "platform/dispatch/ManualScheduler.hpp"

namespace {

using namespace velto;
using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "PreviewLiveBench: %s\n", what);
    std::abort();
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A live preview on a manual main queue whose background work and watch
// reports the benchmark hands on itself.
struct LiveHost {
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::deque<std::function<void()>> background;
    VeltoMacExternalFileMonitor::OnChange onChange;
    std::string path;
    std::string text;
    std::shared_ptr<VeltoMacQuickLookLivePreview> preview;

    LiveHost() {
        bench::ensureWidgetApplication();
        text = bench::realisticDocument(VELTO_REALISTIC_DOCUMENT).substr(0, 1 << 20);
        text.resize(text.rfind('\n') + 1);
        path = bench::benchFolder() + "/velto-previewlive-bench-" + std::to_string(::getpid()) + ".md";
        write(0);

        VeltoMacQuickLookLivePreviewEnvironment environment = VeltoMacQuickLookLivePreviewEnvironment::standard();
        environment.mainQueue = MainQueue(scheduler);
        environment.runInBackground = [this](std::function<void()> work) { background.push_back(std::move(work)); };
        environment.startMonitor = [this](const std::string& watched, VeltoMacExternalFileMonitor::OnChange handler,
                                          const MainQueue&) {
            onChange = std::move(handler);
            return VeltoMacExternalFileMonitor::start(watched, [](const VeltoExternalDiskState&) {},
                                                      MainQueue(std::make_shared<ManualScheduler>()));
        };
        auto created = VeltoMacQuickLookLivePreview::create(QUrl::fromLocalFile(QString::fromStdString(path)),
                                                            QRect(0, 0, 760, 1000), VeltoThemeName::veltoLight,
                                                            std::move(environment));
        if (!created) fail(message(created.error()).c_str());
        preview = std::move(*created);
    }
    ~LiveHost() {
        preview.reset();
        background.clear();
        scheduler->discardPending();
        ::unlink(path.c_str());
    }

    // The file with a first line of its own for `version`.
    void write(int version) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            << "# Version " << version << " of the notes\n" << text;
    }
};

void LiveUpdate(benchmark::State& state) {
    LiveHost host;
    double utility = 0;
    double reparse = 0;
    double main = 0;
    int version = 0;
    for (auto _ : state) {
        host.write(++version);
        host.onChange(VeltoExternalDiskState::inspect(host.path));
        host.scheduler->advance(VeltoMacQuickLookLivePreview::debounceSeconds);
        if (host.background.size() != 1) fail("no capture began");
        auto capture = std::move(host.background.front());
        host.background.pop_front();
        auto start = Clock::now();
        capture();
        utility += millisecondsSince(start);

        start = Clock::now();
        host.scheduler->runDue();
        const double update = millisecondsSince(start);
        main += update;
        state.SetIterationTime(update / 1000);
        if (host.preview->acceptedDiskChangeCountForTesting() != static_cast<uint64_t>(version))
            fail("the update was not accepted");

        start = Clock::now();
        host.preview->canvas()->reparseAndLayout();
        reparse += millisecondsSince(start);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["utilityMs"] = utility / iterations;
    state.counters["reparseMs"] = reparse / iterations;
    state.counters["ratio"] = main / reparse;
}

BENCHMARK(LiveUpdate)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20)->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
