// The live-edit flow of a document, timed stage by stage:
//   Merge/<viewport> a 15 MiB file with 100 local edits at separate places
//                    and one line changed on disk by another program, shown
//                    in a 1200 x 900 canvas scrolled to the start (0) or the
//                    middle (1): the main-thread part, from the scan's outcome
//                    to the end of the adoption (preparation, the gate, the
//                    adoption with the canvas's), with `utilityMs` the scan
//                    (copy and diff) and the staging of the replacement
//                    journal (with its fsyncs) beside it, `replayMs` the
//                    engine's replay of the same records alone and `reparseMs`
//                    the canvas's band re-parse alone (target at the start:
//                    under 16 ms and at most twice replayMs + reparseMs; the
//                    middle has no target: the adoption seeks anew);
//   TurnOn/<MiB>     "Follow Live Edits" switched on for a document that edits
//                    over its file's own mapping: the main-thread copy of the
//                    file, the replay and the adoption (no target);
//   Capture/<MiB>    the baseline copy alone;
//   CopyFileRange/<MiB>  copy_file_range of the same file.
// Each checks that the flow ended as expected.

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>

#include <benchmark/benchmark.h>

#include "bench/BenchCanvas.hpp"
#include "bench/BenchDocumentFile.hpp"
#include "bench/BenchWidgets.hpp"
#include "desktop/document/VeltoMacDocument.hpp"
#include "desktop/documents/FileCopy.hpp"
#include "desktop/documents/VeltoMacLiveEditSnapshot.hpp"
#include "editor/liveedit/EditorLiveReplay.hpp"
#include "platform/dispatch/ManualScheduler.hpp"

namespace {

using namespace velto;
using Clock = std::chrono::steady_clock;
using bench::MiB;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "LiveFlowBench: %s\n", what);
    std::abort();
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Copies of the file fail at opening, so the document edits over the file's
// own mapping until Live Edits are switched on.
class CopyRefusingCalls : public DocumentFileSystemCalls {
public:
    bool refuses = true;
    ssize_t copy_file_range(int from, int to, std::size_t count) override {
        if (refuses) {
            errno = EIO;
            return -1;
        }
        return DocumentFileSystemCalls::copy_file_range(from, to, count);
    }
    int ioctl(int descriptor, unsigned long request, int argument) override {
        if (refuses) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return DocumentFileSystemCalls::ioctl(descriptor, request, argument);
    }
};

// A document over a private folder, a manual main queue and held background
// work, its journals in a private recovery folder.
struct Host {
    std::string folder = bench::documentFolder() + "/velto-bench-liveflow-" + std::to_string(::getpid());
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::deque<std::function<void()>> background;
    std::unique_ptr<UserDefaults> defaults;
    std::shared_ptr<CopyRefusingCalls> calls = std::make_shared<CopyRefusingCalls>();

    Host() {
        std::filesystem::create_directories(folder + "/journals");
        defaults = std::make_unique<UserDefaults>(UserDefaults::Options{folder + "/defaults", scheduler, nullptr});
    }
    ~Host() { std::filesystem::remove_all(folder); }

    std::unique_ptr<VeltoMacDocument> open(const std::string& path, bool follows) {
        VeltoMacDocumentEnvironment environment;
        environment.defaults = defaults.get();
        environment.mainQueue = MainQueue(scheduler);
        environment.clock = [scheduler = scheduler] { return static_cast<uint64_t>(scheduler->now() * 1e9); };
        environment.runInBackground = [this](std::function<void()> work) { background.push_back(std::move(work)); };
        environment.recovery.scheduler = scheduler;
        environment.recovery.folders.environment = [journals = folder + "/journals"](const char* name)
            -> std::optional<std::string> {
            if (std::string_view(name) == "VELTO_RECOVERY_ROOT") return journals;
            return std::nullopt;
        };
        calls->refuses = !follows;
        environment.fileSystemCalls = calls;
        auto document = std::make_unique<VeltoMacDocument>(environment);
        if (!document->read(path, "text/markdown")) fail("the file did not open");
        calls->refuses = false;
        if (document->followsLiveEdits() != follows) fail("the document does not follow as asked");
        return document;
    }

    void runOneBackground() {
        auto work = std::move(background.front());
        background.pop_front();
        work();
    }
};

// 100 separate insertions over the first `area` bytes, each its own undo step.
void typeLocalEdits(VeltoMacDocument& document, uint64_t area) {
    for (int index = 0; index < 100; ++index) {
        const uint64_t at = static_cast<uint64_t>(index) * (area / 100) + 17;
        const std::string word = "edit" + std::to_string(index);
        document.editPath()->breakCoalescing();
        EditPlan plan{{ByteEdit{ByteRange::empty(at), {word.begin(), word.end()}}},
                      EditorSelection::caret(at + word.size()), UndoCoalescingClass::typing};
        if (!document.editPath()->apply(std::move(plan))) fail("a local edit was refused");
    }
}

// Lines of prose about 64 bytes long, every line start unique.
std::string proseLines(uint64_t bytes) {
    std::string text;
    text.reserve(bytes + 80);
    for (uint64_t line = 0; text.size() < bytes; ++line) {
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "Row %09llu of the merged document, a line of plain prose.\n",
                      static_cast<unsigned long long>(line));
        text += buffer;
    }
    return text;
}

void writeFile(const std::string& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size()) fail("cannot write");
    std::fclose(file);
}

void Merge(benchmark::State& state) {
    bench::ensureWidgetApplication();
    Host host;
    const std::string path = host.folder + "/merge.md";
    const std::string text = proseLines(15 * MiB);
    std::string changed = text;
    const uint64_t line = changed.find('\n', 10 * MiB) + 1;
    changed.replace(line, 3, "ROW");
    bench::CanvasHost view(text, "liveflow");
    double utility = 0, replay = 0, reparse = 0;
    for (auto _ : state) {
        state.PauseTiming();
        writeFile(path, text);
        auto document = host.open(path, true);
        view.canvas->configure(document->editPath());
        document->setCanvas(view.canvas);
        typeLocalEdits(*document, 6 * MiB);
        if (state.range(0) == 1) {
            view.canvas->moveSelection(EditorSelection::caret(text.find('\n', text.size() / 2) + 1));
            view.canvas->selectionDidChange();
            view.canvas->finishSeekingForTesting();
        }
        view.scheduler->runDue();
        host.scheduler->advance(1.0);
        writeFile(path + ".other", changed);
        std::filesystem::rename(path + ".other", path);
        document->inspectExternalFileChangeNow(false);
        host.scheduler->advance(0.1); // the check starts the attempt
        if (host.background.size() != 1) fail("no scan started");
        auto start = Clock::now();
        host.runOneBackground(); // the scan
        utility += millisecondsSince(start);
        const auto snapshot = document->editPath()->history().replaySnapshot(document->savedStateIdentity());
        const auto disk = VeltoMappedDocument::open(path, static_cast<uint64_t>(INT64_MAX));
        start = Clock::now();
        benchmark::DoNotOptimize(EditorLiveEdits::replay(*snapshot, document->editPath()->selection(), *disk,
                                                         std::vector<EditorLiveExternalChange>{
                                                             {ByteRange{line, line + 3}, 3}}));
        replay += millisecondsSince(start);
        state.ResumeTiming();
        host.scheduler->runDue(); // the outcome and the preparation
        state.PauseTiming();
        if (host.background.size() != 1) fail("no journal was staged");
        start = Clock::now();
        host.runOneBackground(); // the staging
        utility += millisecondsSince(start);
        state.ResumeTiming();
        host.scheduler->runDue(); // the gate and the adoption
        state.PauseTiming();
        if (view.canvas->editPath() != document->editPath()) fail("the canvas did not take the merge");
        view.canvas->finishSeekingForTesting();
        view.scheduler->runDue();
        start = Clock::now();
        view.canvas->reparseBand(std::nullopt, view.canvas->visibleTopAnchor());
        reparse += millisecondsSince(start);
        if (document->savedExternalDiskState() != VeltoExternalDiskState::inspect(path) ||
            document->liveEditTracker().localChanges().size() != 100) {
            fail("the merge was not adopted");
        }
        while (!host.background.empty()) host.runOneBackground();
        host.scheduler->runDue();
        document->setCanvas(nullptr);
        document->close();
        document.reset();
        state.ResumeTiming();
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["utilityMs"] = utility / iterations;
    state.counters["replayMs"] = replay / iterations;
    state.counters["reparseMs"] = reparse / iterations;
}

void TurnOn(benchmark::State& state) {
    bench::ensureWidgetApplication();
    Host host;
    const std::string path = host.folder + "/turn-on.md";
    writeFile(path, proseLines(static_cast<uint64_t>(state.range(0)) * MiB));
    for (auto _ : state) {
        state.PauseTiming();
        auto document = host.open(path, false);
        typeLocalEdits(*document, static_cast<uint64_t>(state.range(0)) * MiB / 2);
        state.ResumeTiming();
        document->toggleFollowLiveEdits();
        state.PauseTiming();
        if (!document->followsLiveEdits() || !document->liveEditBaselineIsSnapshot()) fail("Live Edits did not turn on");
        document->close();
        document.reset();
        host.scheduler->runDue();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * MiB);
}

void Capture(benchmark::State& state) {
    bench::DocumentFile document(state.range(0) * MiB);
    const auto identity = document.identity();
    for (auto _ : state) {
        auto snapshot = VeltoMacLiveEditSnapshot::capture(document.path(), identity);
        if (!snapshot) fail("the capture failed");
        benchmark::DoNotOptimize(snapshot);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * MiB);
}

void CopyFileRange(benchmark::State& state) {
    bench::DocumentFile document(state.range(0) * MiB);
    const std::string copyPath = document.path() + ".copy";
    auto& calls = *DocumentFileSystemCalls::standard();
    for (auto _ : state) {
        const int from = ::open(document.path().c_str(), O_RDONLY | O_CLOEXEC);
        const int to = ::open(copyPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (from < 0 || to < 0 || !FileCopy::copy(calls, from, to, UINT64_MAX)) fail("the copy failed");
        ::close(from);
        ::close(to);
        ::unlink(copyPath.c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * MiB);
}

void sizes(benchmark::internal::Benchmark* benchmark) {
    for (int64_t mebibytes : {1, 16, 60}) benchmark->Arg(mebibytes);
}

} // namespace

BENCHMARK(Merge)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(TurnOn)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Capture)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyFileRange)->Apply(sizes)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
