// Opening a document (`loadContents`) at 1, 16 and 64 MiB, Live Edits off
// (0) and on (1, a snapshot copy of the file in the benchmark folder):
//   Load/<MiB>/<live>          the whole load, journal attach included; the
//                              counters give the journal's header and folder
//                              fsyncs per load, the load without them, and
//                              the time until the document is editable
//                              (background checks included; untimed
//                              otherwise, as they run off the main thread);
//   Map, PrefixCheck, FullCheck, Snapshot, PieceTable, JournalAttach/<MiB>
//                              each phase on its own;
//   ReadBaseline/<MiB>         read() of the whole file into memory;
//   MemchrBaseline/<MiB>       memchr over those bytes.
// Targets, fsyncs excluded: under 30 ms at 16 MiB with Live Edits off, under
// 50 ms at 16 and 64 MiB with them on. Files (and journals) live in
// $VELTO_BENCH_FOLDER, else the current folder; the page cache is warm.

#include <chrono>
#include <functional>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchDocumentFile.hpp"
#include "bench/BenchWidgets.hpp"
#include "desktop/document/VeltoMacDocument.hpp"
#include "desktop/document/VeltoMacDocumentPreferences.hpp"
#include "desktop/documents/VeltoMacLiveEditSnapshot.hpp"
#include "markdown/storage/PieceTableMarkdownSource.hpp"
#include "markdown/storage/ShiftRegistry.hpp"
#include "markdown/storage/VeltoPieceTable.hpp"
#include "platform/dispatch/ManualScheduler.hpp"

namespace {

using namespace velto;
using bench::DocumentFile;
using bench::documentFolder;
using bench::MiB;
using Clock = std::chrono::steady_clock;

// The journal's calls with its fsyncs timed.
class TimedSyncCalls : public RecoverySystemCalls {
public:
    int fsync(int descriptor) override {
        const auto start = Clock::now();
        const int result = RecoverySystemCalls::fsync(descriptor);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        syncSeconds += seconds;
        durations.push_back(seconds);
        ++syncs;
        return result;
    }
    // Per call, in order: a journal attach syncs its header, then its folder.
    std::vector<double> durations;
    double syncSeconds = 0;
    double headerSync = 0;
    double folderSync = 0;
    int64_t syncs = 0;
};

std::shared_ptr<VeltoMappedDocument> mapped(const std::string& path) {
    auto mapping = VeltoMappedDocument::open(path, static_cast<uint64_t>(INT64_MAX));
    if (!mapping) std::abort();
    return *mapping;
}

struct DocumentSetting {
    // Runs the background work queued so far and what it queues on the main queue.
    void finishBackgroundWork() {
        while (!background->empty()) {
            auto work = std::move(background->back());
            background->pop_back();
            work();
        }
        scheduler->runDue();
    }

    std::string folder = documentFolder();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<TimedSyncCalls> calls = std::make_shared<TimedSyncCalls>();
    // Background work (the deferred UTF-8 check of a large file), run when the benchmark says.
    std::shared_ptr<std::vector<std::function<void()>>> background =
        std::make_shared<std::vector<std::function<void()>>>();
    UserDefaults defaults{UserDefaults::Options{folder + "/velto-bench-defaults", scheduler, nullptr}};

    VeltoMacDocumentEnvironment environment() {
        VeltoMacDocumentEnvironment environment;
        environment.defaults = &defaults;
        environment.mainQueue = MainQueue(scheduler);
        environment.runInBackground = [queue = background](std::function<void()> work) {
            queue->push_back(std::move(work));
        };
        environment.isWritable = [](const std::string&) { return true; };
        environment.recovery.calls = calls;
        environment.recovery.scheduler = scheduler;
        environment.recovery.folders.environment = [root = folder + "/velto-bench-journals"](
                                                       const char* name) -> std::optional<std::string> {
            if (std::string_view(name) == "VELTO_RECOVERY_ROOT") return root;
            return std::nullopt;
        };
        return environment;
    }
};

void Load(benchmark::State& state) {
    bench::ensureWidgetApplication(); // a document owns widgets
    DocumentFile file(state.range(0) * MiB);
    DocumentSetting setting;
    VeltoMacDocumentPreferences::setFollowsLiveEditsByDefault(state.range(1) != 0, setting.defaults);
    double total = 0;
    double untilEditable = 0;
    double syncSeconds = 0;
    double headerSync = 0;
    double folderSync = 0;
    int64_t syncs = 0;
    for (auto _ : state) {
        VeltoMacDocument document(setting.environment());
        const double syncedBefore = setting.calls->syncSeconds;
        const int64_t syncsBefore = setting.calls->syncs;
        setting.calls->durations.clear();
        const auto start = Clock::now();
        if (!document.loadContents(file.path(), true, true)) std::abort();
        total += std::chrono::duration<double>(Clock::now() - start).count();
        state.PauseTiming(); // the row's time is the first frame's; the rest is a counter
        document.startUTF8Validation(); // as the document's window does when it opens
        setting.finishBackgroundWork();
        untilEditable += std::chrono::duration<double>(Clock::now() - start).count();
        syncSeconds += setting.calls->syncSeconds - syncedBefore;
        syncs += setting.calls->syncs - syncsBefore;
        if (setting.calls->durations.size() >= 2) {
            headerSync += setting.calls->durations[0];
            folderSync += setting.calls->durations[1];
        }
        document.close();
        setting.scheduler->runDue();
        state.ResumeTiming();
    }
    const double loads = static_cast<double>(state.iterations());
    state.counters["fsyncs_per_load"] = static_cast<double>(syncs) / loads;
    state.counters["fsync_ms"] = syncSeconds * 1e3 / loads;
    state.counters["header_fsync_ms"] = headerSync * 1e3 / loads;
    state.counters["folder_fsync_ms"] = folderSync * 1e3 / loads;
    state.counters["load_without_fsync_ms"] = (total - syncSeconds) * 1e3 / loads;
    // The iteration time ends at the first frame; a large file is editable
    // once its deferred UTF-8 check has come back.
    state.counters["until_editable_ms"] = untilEditable * 1e3 / loads;
}

void Map(benchmark::State& state) {
    DocumentFile file(state.range(0) * MiB);
    for (auto _ : state) benchmark::DoNotOptimize(mapped(file.path()));
}

void PrefixCheck(benchmark::State& state) {
    DocumentFile file(state.range(0) * MiB);
    const auto mapping = mapped(file.path());
    for (auto _ : state) benchmark::DoNotOptimize(mapping->inspectTextPrefix(VeltoMacDocument::utf8PrefixBytes));
}

void FullCheck(benchmark::State& state) {
    DocumentFile file(state.range(0) * MiB);
    const auto mapping = mapped(file.path());
    for (auto _ : state) benchmark::DoNotOptimize(mapping->inspectText());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * MiB);
}

void Snapshot(benchmark::State& state) {
    DocumentFile file(state.range(0) * MiB);
    const auto identity = file.identity();
    for (auto _ : state) {
        if (!VeltoMacLiveEditSnapshot::capture(file.path(), identity)) std::abort();
    }
}

void PieceTable(benchmark::State& state) {
    DocumentFile file(state.range(0) * MiB);
    const auto mapping = mapped(file.path());
    for (auto _ : state) {
        auto table = VeltoPieceTable::create(mapping);
        if (!table) std::abort();
        auto source = std::make_shared<PieceTableMarkdownSource>(*table);
        EditorEditPath editPath(source, std::make_shared<ShiftRegistry>(), EditorSelection::caret(0));
        benchmark::DoNotOptimize(editPath.stateIdentity());
    }
}

void JournalAttach(benchmark::State& state) {
    DocumentFile file(state.range(0) * MiB);
    DocumentSetting setting;
    auto table = VeltoPieceTable::create(mapped(file.path()));
    if (!table) std::abort();
    EditorEditPath editPath(std::make_shared<PieceTableMarkdownSource>(*table), std::make_shared<ShiftRegistry>(),
                            EditorSelection::caret(0));
    const auto identity = file.identity();
    double syncSeconds = 0;
    for (auto _ : state) {
        const double syncedBefore = setting.calls->syncSeconds;
        auto journal = VeltoMacEditRecovery::attach(file.path(), identity, editPath, std::nullopt, false, {},
                                                    setting.environment().recovery);
        if (!journal) std::abort();
        syncSeconds += setting.calls->syncSeconds - syncedBefore;
        state.PauseTiming();
        (*journal)->discard();
        state.ResumeTiming();
    }
    state.counters["fsync_ms"] = syncSeconds * 1e3 / static_cast<double>(state.iterations());
}

void ReadBaseline(benchmark::State& state) {
    DocumentFile file(state.range(0) * MiB);
    std::vector<char> buffer(static_cast<std::size_t>(state.range(0) * MiB));
    for (auto _ : state) {
        const int descriptor = ::open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
        std::size_t done = 0;
        for (ssize_t got; done < buffer.size() && (got = ::read(descriptor, buffer.data() + done, buffer.size() - done)) > 0;) {
            done += static_cast<std::size_t>(got);
        }
        ::close(descriptor);
        benchmark::DoNotOptimize(buffer.data());
    }
}

void MemchrBaseline(benchmark::State& state) {
    DocumentFile file(state.range(0) * MiB);
    const auto mapping = mapped(file.path());
    std::vector<uint8_t> bytes(mapping->mappedBytes().begin(), mapping->mappedBytes().end());
    for (auto _ : state) benchmark::DoNotOptimize(std::memchr(bytes.data(), 0xFF, bytes.size()));
}

const std::vector<int64_t> sizes = {1, 16, 64};

BENCHMARK(Load)->ArgsProduct({sizes, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Map)->ArgsProduct({sizes})->Unit(benchmark::kMillisecond);
BENCHMARK(PrefixCheck)->ArgsProduct({sizes})->Unit(benchmark::kMillisecond);
BENCHMARK(FullCheck)->ArgsProduct({sizes})->Unit(benchmark::kMillisecond);
BENCHMARK(Snapshot)->ArgsProduct({sizes})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PieceTable)->ArgsProduct({sizes})->Unit(benchmark::kMillisecond);
BENCHMARK(JournalAttach)->ArgsProduct({sizes})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReadBaseline)->ArgsProduct({sizes})->Unit(benchmark::kMillisecond);
BENCHMARK(MemchrBaseline)->ArgsProduct({sizes})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
