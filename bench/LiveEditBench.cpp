// A 15 MiB document with 100 local edits at separate places (100 undo
// records) whose file changes on disk; the disk change grows from one line
// to 8 MiB of rewritten lines (argument: bytes of rewritten lines, 0 for one
// line):
//   Diff/<bytes>     EditorLiveEdits::diff of the baseline against the changed
//                    file; bytes/s over the baseline's length, `memcmpMBps`
//                    memcmp's speed over the one-line case's two mappings and
//                    `timesMemcmp` the diff's time as a multiple of it
//                    (target: at most 2);
//   Memcmp/<bytes>   memcmp of the two mappings in 64 KiB blocks over their
//                    whole length, measured in the same run;
//   Replay/<bytes>   EditorLiveEdits::replay of the 100 records onto the
//                    changed file (target: under 5 ms).
// Each checks that the diff and the replay succeeded.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchDocuments.hpp"
#include "editor/editing/EditorEditPath.hpp"
#include "editor/liveedit/EditorLiveDiff.hpp"
#include "editor/liveedit/EditorLiveReplay.hpp"
#include "markdown/storage/PieceTableMarkdownSource.hpp"
#include "markdown/storage/ShiftRegistry.hpp"
#include "markdown/storage/VeltoPieceTable.hpp"

namespace {

using namespace velto;
using Clock = std::chrono::steady_clock;

constexpr uint64_t MiB = 1 << 20;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "LiveEditBench: %s\n", what);
    std::abort();
}
constexpr uint64_t documentBytes = 15 * MiB;
constexpr int localEdits = 100;
// Local edits lie below this offset, the disk change above it.
constexpr uint64_t localArea = 6 * MiB;
constexpr uint64_t diskChangeStart = 6 * MiB + MiB / 2;

// Numbered lines of prose, about 64 bytes each, every line start unique.
std::string documentText() {
    static const char* const words[] = {"alpha", "river", "stone", "lamp", "orbit", "paper", "quiet", "north"};
    std::string text;
    text.reserve(documentBytes + 128);
    for (uint64_t line = 0; text.size() < documentBytes; ++line) {
        char number[32];
        std::snprintf(number, sizeof number, "Line %08llu:", static_cast<unsigned long long>(line));
        text += number;
        for (int word = 0; word < 7; ++word) {
            text += ' ';
            text += words[(line * 7 + static_cast<uint64_t>(word) * 3) % 8];
        }
        text += ".\n";
    }
    text.resize(documentBytes);
    text.back() = '\n';
    return text;
}

// The lines starting in [diskChangeStart, diskChangeStart + bytes) rewritten
// at their start ("Line" to "LINE"); at least one line.
std::string changedText(const std::string& text, uint64_t bytes) {
    std::string changed = text;
    const uint64_t first = text.find('\n', diskChangeStart) + 1;
    for (uint64_t at = first; at == first || (at < diskChangeStart + bytes && at + 4 < changed.size());) {
        std::memcpy(changed.data() + at, "LINE", 4);
        at = changed.find('\n', at) + 1;
        if (at == 0) break;
    }
    return changed;
}

struct Fixture {
    std::shared_ptr<VeltoMappedDocument> baseline;
    std::shared_ptr<VeltoMappedDocument> changed;
    EditorUndoReplaySnapshot snapshot;
    EditorSelection selection;
    std::vector<EditorLiveExternalChange> changes;
};

const std::string& baselineText() {
    static const std::string text = documentText();
    return text;
}

const std::shared_ptr<VeltoMappedDocument>& baselineDocument() {
    static const auto document = bench::mappedDocumentHolding(baselineText(), "liveedit-base");
    return document;
}

// Block-by-block memcmp over both mappings in full; answers a checksum.
int compareAll(const VeltoMappedDocument& a, const VeltoMappedDocument& b) {
    constexpr std::size_t block = 64 * 1024;
    const auto x = a.mappedBytes();
    const auto y = b.mappedBytes();
    const std::size_t length = std::min(x.size(), y.size());
    int sum = 0;
    for (std::size_t at = 0; at < length; at += block) {
        sum += std::memcmp(x.data() + at, y.data() + at, std::min(block, length - at)) != 0;
    }
    return sum;
}

double measureMemcmp(const VeltoMappedDocument& a, const VeltoMappedDocument& b) {
    double best = 1e30;
    for (int round = 0; round < 9; ++round) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(compareAll(a, b));
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return static_cast<double>(a.byteCount()) / best;
}

// The local history: 100 separate insertions spread over the local area.
EditorUndoReplaySnapshot localHistory(EditorSelection& selection) {
    auto table = VeltoPieceTable::create(baselineDocument(), VeltoPieceTableLimits{});
    if (!table) fail("no piece table");
    auto source = std::make_shared<PieceTableMarkdownSource>(*table);
    EditorEditPath path(source, std::make_shared<ShiftRegistry>(), EditorSelection::caret(0));
    const uint64_t base = path.stateIdentity();
    for (int index = 0; index < localEdits; ++index) {
        const uint64_t at = static_cast<uint64_t>(index) * (localArea / localEdits) + 17;
        const std::string word = "edit" + std::to_string(index);
        path.moveSelection(EditorSelection::caret(at));
        EditPlan plan{{ByteEdit{ByteRange::empty(at), {word.begin(), word.end()}}},
                      EditorSelection::caret(at + word.size()), UndoCoalescingClass::typing};
        path.breakCoalescing();
        if (!path.apply(std::move(plan))) fail("a local edit was refused");
    }
    selection = path.selection();
    auto snapshot = path.history().replaySnapshot(base);
    if (!snapshot || snapshot->records.size() != localEdits) fail("the local history is not 100 records");
    return *snapshot;
}

const Fixture& fixture(uint64_t changedBytes) {
    static std::map<uint64_t, Fixture> fixtures;
    auto found = fixtures.find(changedBytes);
    if (found != fixtures.end()) return found->second;
    Fixture made;
    made.baseline = baselineDocument();
    made.changed = bench::mappedDocumentHolding(changedText(baselineText(), changedBytes),
                                                "liveedit-changed-" + std::to_string(changedBytes));
    made.snapshot = localHistory(made.selection);
    const auto result = EditorLiveEdits::diff(*made.baseline, *made.changed);
    if (!result.externalChanges() || result.externalChanges()->empty()) fail("the diff found no change");
    made.changes = *result.externalChanges();
    return fixtures.emplace(changedBytes, std::move(made)).first->second;
}

// Seconds memcmp takes over the one-line case's two mappings, where every
// block but one is equal and read in full: the reference of every size
// (inside a block that differs memcmp stops at the first difference, so the
// larger changes make it read less).
double memcmpSeconds() {
    static const double seconds = [] {
        const Fixture& f = fixture(0);
        return static_cast<double>(f.baseline->byteCount()) / measureMemcmp(*f.baseline, *f.changed);
    }();
    return seconds;
}

void Diff(benchmark::State& state) {
    const Fixture& f = fixture(static_cast<uint64_t>(state.range(0)));
    const double reference = memcmpSeconds();
    double elapsed = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto result = EditorLiveEdits::diff(*f.baseline, *f.changed);
        elapsed += std::chrono::duration<double>(Clock::now() - start).count();
        if (result.externalChanges() != f.changes) {
            state.SkipWithError("the diff failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * f.baseline->byteCount());
    state.counters["changes"] = static_cast<double>(f.changes.size());
    state.counters["middleBytes"] =
        static_cast<double>(f.changes.back().baseRange.upperBound - f.changes.front().baseRange.lowerBound);
    state.counters["memcmpMBps"] = static_cast<double>(f.baseline->byteCount()) / reference / 1e6;
    // The diff's time as a multiple of memcmp's over the same bytes.
    if (state.iterations() > 0) state.counters["timesMemcmp"] = elapsed / static_cast<double>(state.iterations()) / reference;
}

void Memcmp(benchmark::State& state) {
    const Fixture& f = fixture(static_cast<uint64_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(compareAll(*f.baseline, *f.changed));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * f.baseline->byteCount());
}

void Replay(benchmark::State& state) {
    const Fixture& f = fixture(static_cast<uint64_t>(state.range(0)));
    for (auto _ : state) {
        const auto result = EditorLiveEdits::replay(f.snapshot, f.selection, f.changed, f.changes);
        if (!result || result->localPlans.size() != localEdits) {
            state.SkipWithError("the replay failed");
            break;
        }
    }
    state.counters["records"] = localEdits;
}

void sizes(benchmark::internal::Benchmark* benchmark) {
    for (int64_t bytes : {int64_t{0}, int64_t{64 * 1024}, int64_t{MiB}, int64_t{8 * MiB}}) benchmark->Arg(bytes);
}

} // namespace

BENCHMARK(Diff)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(Memcmp)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(Replay)->Apply(sizes)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
