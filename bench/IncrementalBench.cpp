// Incremental parsing against absolute targets, with same-run baselines:
//   Keystroke/<MiB>        one letter typed inside a paragraph word in the
//                          middle of a document whose checkpoint store was
//                          filled by a whole-document parse: the shift through
//                          the shift registry, reconciling until done, and the
//                          band parse from the nearest checkpoint (4 KiB either
//                          side of a 4 KiB viewport). Target: under 0.5 ms.
//   KeystrokeTightList/16, KeystrokeProse/16: the same keystroke in a 16 MiB
//                          tight list and in 16 MiB of paragraphs with no
//                          blank line between them. Target: under 0.5 ms.
//   Md4cWhole/<MiB>        baseline: md4c parsing the whole document once,
//                          what an editor without checkpoints does per edit.
//   SeekToEnd/64           a fresh store and structural index seek the last
//                          byte of a 64 MiB document as the canvas does:
//                          entryForBoundedSeek with 64 KiB slices and the
//                          index's budget as deadline, call after call until
//                          the target is reached. Target: under 250 ms;
//                          the `calls` counter reports the calls per seek.
//   ScanStateWhole/64      baseline: a state-only parse of the whole document.
//   FootnotesAfterEdit/16  one letter typed in the middle of a 16 MiB document
//                          with a footnote every 128 blocks, whose footnote
//                          discovery had finished: discovery finished again in
//                          64 KiB windows (the `windows` counter reports how
//                          many were parsed, taken back untimed).
//   FootnotesWhole/16      baseline: discovery of the whole document, what
//                          each edit cost before windows were kept.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <md4c.h>

#include "bench/BenchDocuments.hpp"
#include "markdown/incremental/CheckpointStore.hpp"
#include "markdown/indexes/FootnoteIndex.hpp"
#include "markdown/incremental/StructuralIndex.hpp"
#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"
#include "markdown/storage/PieceTableMarkdownSource.hpp"
#include "markdown/storage/ShiftRegistry.hpp"
#include "markdown/storage/VeltoPieceTable.hpp"
#include "markdown/storage/VeltoPrivateTemporaryFiles.hpp"

namespace {

using namespace velto;

constexpr uint64_t MiB = 1 << 20;

const ContainerEngine& engine() {
    static const ContainerEngine instance(FeatureRegistry::registeredFeatures());
    return instance;
}

// A mixed document of headings, paragraphs (some with inline markup), lists,
// quotes, code, tables, math and comments; paragraphs start with a capital.
std::string generatedDocument(uint64_t bytes) {
    static const char* const words[] = {"alpha", "bravo", "editor", "window", "parse", "state", "offset", "quiet",
                                        "river", "stone", "light", "paper", "signal", "metric", "garden", "number"};
    std::mt19937_64 random(7);
    const auto word = [&] { return std::string(words[random() % std::size(words)]); };
    const auto line = [&](int count) {
        std::string text = word();
        for (int index = 1; index < count; ++index) {
            text += " " + word();
        }
        return text;
    };
    std::string text;
    text.reserve(bytes + 4096);
    int heading = 0;
    while (text.size() < bytes) {
        switch (random() % 16) {
        case 0:
            text += "## Section " + std::to_string(++heading) + "\n";
            break;
        case 1:
            text += "- " + line(6) + "\n- " + line(5) + "\n- [ ] " + line(4) + "\n";
            break;
        case 2:
            text += "1. " + line(6) + "\n2. " + line(7) + "\n";
            break;
        case 3:
            text += "> " + line(10) + "\n> " + line(8) + "\n";
            break;
        case 4:
            text += "```js\nconst value = " + word() + "(1, 2);\nreturn value;\n```\n";
            break;
        case 5:
            text += "| Name | Value |\n|------|-------|\n| " + word() + " | 12 |\n| " + word() + " | 34 |\n";
            break;
        case 6:
            text += "$$\nx^2 + y^2\n$$\n";
            break;
        case 7:
            text += "<!-- " + line(3) + " -->\n";
            break;
        case 8:
            text += "The " + line(8) + " *" + word() + "* and `" + word() + "` with [" + word() +
                    "](https://example.com/" + word() + ").\n" + line(12) + "\n";
            break;
        default: {
            std::string paragraph = "The " + line(12) + "\n";
            const int lines = 1 + static_cast<int>(random() % 5);
            for (int index = 0; index < lines; ++index) {
                paragraph += line(14) + "\n";
            }
            text += paragraph;
            break;
        }
        }
        text += "\n";
    }
    return text;
}

// The document as the editor holds it: a piece table over a mapped file.
std::shared_ptr<PieceTableMarkdownSource> editableSource(const std::string& text) {
    const auto document = bench::mappedDocumentHolding(text, "incremental-" + std::to_string(text.size()));
    VeltoPieceTableLimits limits;
    limits.maximumDocumentBytes = 1024 * static_cast<int64_t>(MiB);
    auto table = VeltoPieceTable::create(document, limits);
    if (!table) {
        std::abort();
    }
    return std::make_shared<PieceTableMarkdownSource>(*table);
}

// Offsets inside paragraph words within 1 MiB of the middle.
std::vector<uint64_t> typingPositions(const std::string& text) {
    std::vector<uint64_t> positions;
    uint64_t from = text.size() / 2 > MiB ? text.size() / 2 - MiB : 0;
    while (positions.size() < 256) {
        const std::size_t start = text.find("\n\nThe ", from);
        if (start == std::string::npos) {
            break;
        }
        positions.push_back(start + 2 + 4 + 2); // inside the word after "The "
        from = start + 4096;
    }
    return positions;
}

// One letter typed at each of `positions` in turn (and taken back), as
// described at the top.
void typeInto(benchmark::State& state, const std::string& text, const std::vector<uint64_t>& positions) {
    auto source = editableSource(text);
    auto store = std::make_shared<CheckpointStore>();
    auto index = std::make_shared<StructuralIndex>();
    ShiftRegistry registry;
    registry.registerCache(store);
    registry.registerCache(index);
    engine().parse(*source, ByteRange{0, source->byteCount()}, ParseContext::documentStart(), store.get());

    const auto edit = [&](ByteEdit change) {
        auto shift = source->apply(change);
        if (!shift) {
            std::abort();
        }
        registry.publish(*shift);
    };
    std::size_t next = 0;
    uint64_t spans = 0;
    uint64_t bandBytes = 0;
    double shiftSeconds = 0;
    double reconcileSeconds = 0;
    double bandSeconds = 0;
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double>(to - from).count();
    };
    for (auto _ : state) {
        const uint64_t at = positions[next++ % positions.size()];
        const auto started = Clock::now();
        edit(ByteEdit{ByteRange{at, at}, {'x'}});
        const auto shifted = Clock::now();
        while (!store->reconcile(*source, engine(), CheckpointStore::reconcileBudgetBytes)) {
        }
        const auto reconciled = Clock::now();
        const ByteRange band{at - 2048 - 4096, at + 2048 + 4096};
        const ParsedWindow window = engine().parse(*source, band, store->entry(band.lowerBound), store.get());
        const auto finished = Clock::now();
        state.SetIterationTime(seconds(started, finished));
        shiftSeconds += seconds(started, shifted);
        reconcileSeconds += seconds(shifted, reconciled);
        bandSeconds += seconds(reconciled, finished);
        spans += window.spans.size();
        bandBytes += window.scannedRange.count();

        edit(ByteEdit{ByteRange{at, at + 1}, {}});
        while (!store->reconcile(*source, engine(), CheckpointStore::reconcileBudgetBytes)) {
        }
        if (source->table()->pieceCount() > 2048 && !source->table()->compact()) {
            std::abort();
        }
    }
    benchmark::DoNotOptimize(spans);
    state.counters["checkpoints"] = static_cast<double>(store->count());
    const double iterations = static_cast<double>(state.iterations());
    state.counters["shift_ms"] = shiftSeconds * 1e3 / iterations;
    state.counters["reconcile_ms"] = reconcileSeconds * 1e3 / iterations;
    state.counters["band_ms"] = bandSeconds * 1e3 / iterations;
    state.counters["band_KiB"] = static_cast<double>(bandBytes) / 1024.0 / iterations;
}
void Keystroke(benchmark::State& state) {
    const std::string text = generatedDocument(static_cast<uint64_t>(state.range(0)) * MiB);
    typeInto(state, text, typingPositions(text));
}
BENCHMARK(Keystroke)->Arg(1)->Arg(15)->Arg(60)->UseManualTime()->Unit(benchmark::kMillisecond);

// Lines of words, now and then with inline markup.
std::string wordLine(std::mt19937_64& random, int words) {
    static const char* const vocabulary[] = {"alpha", "bravo", "editor", "window", "parse", "state", "offset",
                                             "quiet", "river",  "stone", "light",  "paper", "signal", "metric"};
    std::string line;
    for (int index = 0; index < words; ++index) {
        std::string word = vocabulary[random() % std::size(vocabulary)];
        switch (random() % 24) {
        case 0: word = "*" + word + "*"; break;
        case 1: word = "`" + word + "`"; break;
        case 2: word = "[" + word + "](https://example.com/" + word + ")"; break;
        default: break;
        }
        line += (index == 0 ? "" : " ") + word;
    }
    return line;
}

// Lines of `fewest` to `fewest + spread - 1` words after `prefix`, with no
// blank line anywhere.
std::string wordLines(uint64_t bytes, uint64_t seed, const std::string& prefix, int fewest, int spread) {
    std::mt19937_64 random(seed);
    std::string text;
    text.reserve(bytes + 256);
    while (text.size() < bytes) {
        text += prefix + wordLine(random, fewest + static_cast<int>(random() % static_cast<uint64_t>(spread))) + "\n";
    }
    return text;
}

// A tight list: one item per line.
std::string tightList(uint64_t bytes) { return wordLines(bytes, 11, "- ", 4, 8); }

// Paragraph text written without blank lines between paragraphs.
std::string proseWithoutBlankLines(uint64_t bytes) { return wordLines(bytes, 13, "", 8, 8); }

// Offsets inside the second word of lines within 1 MiB of the middle.
std::vector<uint64_t> linePositions(const std::string& text) {
    std::vector<uint64_t> positions;
    uint64_t from = text.size() / 2 > MiB ? text.size() / 2 - MiB : 0;
    while (positions.size() < 256) {
        const std::size_t lineStart = text.find('\n', from);
        const std::size_t space = text.find(' ', lineStart + 3);
        if (lineStart == std::string::npos || space == std::string::npos) {
            break;
        }
        positions.push_back(space + 2);
        from = lineStart + 4096;
    }
    return positions;
}

void KeystrokeTightList(benchmark::State& state) {
    const std::string text = tightList(static_cast<uint64_t>(state.range(0)) * MiB);
    typeInto(state, text, linePositions(text));
}
BENCHMARK(KeystrokeTightList)->Arg(16)->UseManualTime()->Unit(benchmark::kMillisecond);

void KeystrokeProse(benchmark::State& state) {
    const std::string text = proseWithoutBlankLines(static_cast<uint64_t>(state.range(0)) * MiB);
    typeInto(state, text, linePositions(text));
}
BENCHMARK(KeystrokeProse)->Arg(16)->UseManualTime()->Unit(benchmark::kMillisecond);

int ignoreBlock(MD_BLOCKTYPE, void*, void*) { return 0; }
int ignoreSpan(MD_SPANTYPE, void*, void*) { return 0; }
int ignoreText(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) { return 0; }

void Md4cWhole(benchmark::State& state) {
    const std::string text = generatedDocument(static_cast<uint64_t>(state.range(0)) * MiB);
    MD_PARSER parser{};
    parser.flags = MD_DIALECT_GITHUB | MD_FLAG_LATEXMATHSPANS;
    parser.enter_block = ignoreBlock;
    parser.leave_block = ignoreBlock;
    parser.enter_span = ignoreSpan;
    parser.leave_span = ignoreSpan;
    parser.text = ignoreText;
    for (auto _ : state) {
        benchmark::DoNotOptimize(md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, nullptr));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(Md4cWhole)->Arg(1)->Arg(15)->Arg(60)->Unit(benchmark::kMillisecond);

void SeekToEnd(benchmark::State& state) {
    const std::string text = generatedDocument(static_cast<uint64_t>(state.range(0)) * MiB);
    auto source = editableSource(text);
    const uint64_t target = source->byteCount() - 1;
    double calls = 0;
    for (auto _ : state) {
        CheckpointStore store;
        StructuralIndex index;
        do {
            store.entryForBoundedSeek(target, *source, engine(), 65536, &index, StructuralIndex::budget());
            calls += 1;
        } while (!store.reachedSeekTarget());
    }
    state.counters["calls"] = benchmark::Counter(calls, benchmark::Counter::kAvgIterations);
}
BENCHMARK(SeekToEnd)->Arg(64)->Unit(benchmark::kMillisecond);

void ScanStateWhole(benchmark::State& state) {
    const std::string text = generatedDocument(static_cast<uint64_t>(state.range(0)) * MiB);
    auto source = editableSource(text);
    for (auto _ : state) {
        const ParsedWindow window =
            engine().scanState(*source, ByteRange{0, source->byteCount()}, ParseContext::documentStart(), nullptr);
        benchmark::DoNotOptimize(window.scannedRange);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ScanStateWhole)->Arg(64)->Unit(benchmark::kMillisecond);

} // namespace

// The generated document with a reference and its definition every 128
// blocks (fewer than a catalog's 1,024 at 16 MiB); `notes` is how many.
std::string footnotedDocument(uint64_t bytes, std::size_t& notes) {
    const std::string plain = generatedDocument(bytes);
    std::string text;
    text.reserve(plain.size() + plain.size() / 64);
    std::size_t from = 0;
    notes = 0;
    for (int block = 0;; ++block) {
        const std::size_t end = plain.find("\n\n", from);
        if (end == std::string::npos) break;
        text.append(plain, from, end + 2 - from);
        from = end + 2;
        if (block % 128 == 0) {
            const std::string n = std::to_string(notes++);
            text += "A remark[^n" + n + "] here.\n\n[^n" + n + "]: The note " + n + ".\n\n";
        }
    }
    text.append(plain, from);
    return text;
}

constexpr uint64_t discoveryWindowBytes = 64 * 1024;

void FootnotesAfterEdit(benchmark::State& state) {
    std::size_t entries = 0;
    const std::string text = footnotedDocument(static_cast<uint64_t>(state.range(0)) * MiB, entries);
    auto source = editableSource(text);
    auto index = std::make_shared<FootnoteIndex>();
    ShiftRegistry registry;
    registry.registerCache(index);
    const auto edit = [&](ByteEdit change) {
        auto shift = source->apply(change);
        if (!shift) std::abort();
        registry.publish(*shift);
    };
    uint64_t windows = 0;
    const auto discover = [&] {
        for (bool done = false; !done; ++windows) done = index->advance(*source, engine(), std::nullopt, discoveryWindowBytes);
    };
    discover();
    if (index->catalog()->entries.size() != entries) std::abort();
    const std::vector<uint64_t> positions = typingPositions(text);
    std::size_t next = 0;
    windows = 0;
    for (auto _ : state) {
        const uint64_t at = positions[next++ % positions.size()];
        const auto started = std::chrono::steady_clock::now();
        edit(ByteEdit{ByteRange{at, at}, {'x'}});
        discover();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        if (index->catalog()->entries.size() != entries) std::abort();
        const uint64_t counted = windows;
        edit(ByteEdit{ByteRange{at, at + 1}, {}});
        discover();
        windows = counted;
    }
    state.counters["windows"] = static_cast<double>(windows) / static_cast<double>(state.iterations());
}
BENCHMARK(FootnotesAfterEdit)->Arg(16)->UseManualTime()->Unit(benchmark::kMillisecond);

void FootnotesWhole(benchmark::State& state) {
    std::size_t entries = 0;
    const std::string text = footnotedDocument(static_cast<uint64_t>(state.range(0)) * MiB, entries);
    auto source = editableSource(text);
    for (auto _ : state) {
        FootnoteIndex index;
        while (!index.advance(*source, engine(), std::nullopt, discoveryWindowBytes)) {
        }
        if (index.catalog()->entries.size() != entries) std::abort();
    }
}
BENCHMARK(FootnotesWhole)->Arg(16)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
