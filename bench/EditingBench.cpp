// Typing through the edit path, one keystroke at a time, into the middle of
// documents of 1, 15 and 60 MiB (10,000 keystrokes per iteration):
//   EditPathTyping/<MiB>   plan, apply, shift, undo record for every keystroke,
//                          with only the edit path's own caches registered;
//   SourceTyping/<MiB>     the same single-byte insertions straight into the
//                          piece-table source: the same-run baseline.
// Each keystroke is timed by hand; the counters give the median, p99 and
// maximum per keystroke in microseconds (target: p99 under 50 us).

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "editor/editing/EditorEditPath.hpp"
#include "editor/editing/EditorTypingCommands.hpp"
#include "bench/BenchDocuments.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"
#include "markdown/storage/PieceTableMarkdownSource.hpp"
#include "markdown/storage/ShiftRegistry.hpp"
#include "markdown/storage/VeltoPieceTable.hpp"
#include "markdown/storage/VeltoPrivateTemporaryFiles.hpp"

namespace {

using namespace velto;
using Clock = std::chrono::steady_clock;

constexpr int64_t MiB = 1 << 20;
constexpr int keystrokes = 10'000;

// Markdown-like text: paragraphs, list items, headings.
std::string documentText(int64_t bytes) {
    // Every line is plain ASCII, so cutting the text at any byte, or inserting at its middle byte,
    // cannot split a character.
    static const char* const lines[] = {"# Heading of a section\n", "\n",
                                        "Some prose with *emphasis* and `code` in it, long enough to wrap.\n",
                                        "- a list item\n", "- [ ] a task item\n", "> a quoted line\n"};
    std::string text;
    text.reserve(static_cast<std::size_t>(bytes));
    // The fixed seed gives the same text for a given size on each run, so both benchmarks type
    // into the same bytes.
    std::mt19937_64 random(7);
    while (static_cast<int64_t>(text.size()) < bytes) text += lines[random() % std::size(lines)];
    // The last line appended may overshoot the requested size; the cut makes the length exact and
    // can leave that line without its newline.
    text.resize(static_cast<std::size_t>(bytes));
    return text;
}

// The byte count in the name keeps documents of different sizes apart, such as "editing-1048576"
// for 1 MiB.
std::shared_ptr<VeltoMappedDocument> mappedDocument(int64_t bytes) {
    return bench::mappedDocumentHolding(documentText(bytes), "editing-" + std::to_string(bytes));
}

// Builds each size on first use and keeps it for the life of the process. The size in MiB is the
// array index, so it must lie in 0 to 63; there is no locking, so calls must come from one thread.
const std::shared_ptr<VeltoMappedDocument>& cachedDocument(int64_t mebibytes) {
    static std::shared_ptr<VeltoMappedDocument> documents[64];
    auto& document = documents[mebibytes];
    if (!document) document = mappedDocument(mebibytes * MiB);
    return document;
}

// The document class's limits: a file above 16 MiB may grow by 32 MiB.
std::shared_ptr<PieceTableMarkdownSource> freshSource(int64_t mebibytes) {
    // Only the mapping is shared: each call makes a new table, so no iteration starts with the
    // previous one's insertions.
    auto table = VeltoPieceTable::create(cachedDocument(mebibytes), VeltoPieceTableLimits{});
    if (!table) std::abort();
    return std::make_shared<PieceTableMarkdownSource>(*table);
}

// Sorts the samples in place and needs at least one. Ranks round down: with 50,000 samples, p99 is
// index 49,499 of the sorted values.
void report(benchmark::State& state, std::vector<double>& micros) {
    std::sort(micros.begin(), micros.end());
    auto at = [&](double fraction) { return micros[static_cast<std::size_t>(fraction * (micros.size() - 1))]; };
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = micros.back();
    state.counters["keystrokes"] = static_cast<double>(micros.size());
}

uint8_t letter(int index) { return static_cast<uint8_t>('a' + index % 26); }

void EditPathTyping(benchmark::State& state) {
    const int64_t mebibytes = state.range(0);
    std::vector<double> micros;
    // Room for eight iterations of samples, more than the five registered below, so the vector
    // does not regrow between keystrokes.
    micros.reserve(static_cast<std::size_t>(keystrokes) * 8);
    for (auto _ : state) {
        auto source = freshSource(mebibytes);
        auto registry = std::make_shared<ShiftRegistry>();
        // Building the source, registry and path stays outside the timed spans; only the
        // keystrokes add to the total.
        EditorEditPath path(source, registry, EditorSelection::caret(source->byteCount() / 2));
        double total = 0;
        for (int index = 0; index < keystrokes; ++index) {
            auto start = Clock::now();
            // The plan is made from the path's current selection, and making it counts towards the
            // keystroke's time.
            EditPlan plan = EditorTypingCommands::literalInsertion({letter(index)}, path.selection(),
                                                                   UndoCoalescingClass::typing,
                                                                   EditorEditPresentationIntent::none);
            if (!path.apply(std::move(plan))) std::abort();
            double elapsed = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
            micros.push_back(elapsed);
            total += elapsed;
        }
        // All 10,000 insertions must end up as one undo step; any other depth aborts the run.
        if (path.history().undoDepth() != 1) std::abort(); // the typing coalesced
        // The total is in microseconds and the library expects seconds: 250,000 becomes 0.25.
        state.SetIterationTime(total / 1e6);
    }
    report(state, micros);
}

void SourceTyping(benchmark::State& state) {
    const int64_t mebibytes = state.range(0);
    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(keystrokes) * 8);
    for (auto _ : state) {
        auto source = freshSource(mebibytes);
        // The bare source is given explicit offsets, so the caret is tracked here and moves one
        // byte per inserted letter.
        uint64_t caret = source->byteCount() / 2;
        double total = 0;
        for (int index = 0; index < keystrokes; ++index) {
            auto start = Clock::now();
            // An empty range replaces nothing, which makes the edit a pure insertion.
            if (!source->apply(ByteEdit{ByteRange::empty(caret), {letter(index)}})) std::abort();
            ++caret;
            double elapsed = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
            micros.push_back(elapsed);
            total += elapsed;
        }
        state.SetIterationTime(total / 1e6);
    }
    // The samples of all iterations are pooled, so the maximum is the slowest keystroke of the
    // whole run.
    report(state, micros);
}

} // namespace

// Manual time makes the reported figure the sum given to SetIterationTime, leaving out the setup
// in each iteration.
BENCHMARK(EditPathTyping)->Arg(1)->Arg(15)->Arg(60)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SourceTyping)->Arg(1)->Arg(15)->Arg(60)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
