// Whole documents parsed through ContainerEngine::stream, beside md4c
// (MD_DIALECT_GITHUB | MD_FLAG_LATEXMATHSPANS) and cmark-gfm (table,
// strikethrough, autolink and tasklist extensions) on the same bytes.
//
// Inputs: a realistic mixed document of about 16 MiB, made at build time by
// bench/tools/generate_realistic_markdown.py (VELTO_BENCH_DOCUMENT overrides
// the path), its international sibling of the same size (non-ASCII prose,
// reference links, footnotes and tables), pathological inputs at three sizes, N, 4N and 16N, and
// single-line pathological inputs of 1, 4 and 16 MiB. Every input reports
// bytes per second: a linear parser keeps the same rate at 4N and 16N, and
// the pathological rates stay within a small factor of the realistic one.
//
// Pathological inputs also run as one window (`velto_window`: one `parse`
// over the whole input, as a document is opened). Every velto row reports
// `peak_MiB`, the most heap memory live during a parse beyond what was live
// before it, counted by this program's allocator; the one-window rows also
// report `cold_ms`, the first parse by a new engine, beside the warm time,
// `spans_MiB`, the spans the window returns (24 bytes each), and
// `work_per_byte`, the peak beyond those spans per input byte: the parse's
// working memory as a multiple of the window, beside `work_bound`, the
// engine's ContainerEngine::workBytesPerWindowByte.
//
// Every parse starts on a heap that has handed its free pages back to the
// system (malloc_trim, untimed), as the parse of a document just opened
// does: otherwise the smaller inputs reuse pages the previous iteration
// touched while outputs past the allocator's 32 MiB mapping threshold get
// fresh pages every time, and the rows would compare unlike conditions.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include <md4c.h>

#include "bench/BenchDocuments.hpp"
#include "bench/BenchMain.hpp"
#include "bench/CmarkGfmPeer.hpp"
#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"

namespace {

// Heap bytes live now and the most live since the last reset, counted by
// the allocator below (this benchmark program only).
std::atomic<std::size_t> liveHeapBytes{0};
std::atomic<std::size_t> peakHeapBytes{0};

void countAllocation(void* block) {
    if (block == nullptr) {
        return;
    }
    const std::size_t live = liveHeapBytes.fetch_add(malloc_usable_size(block)) + malloc_usable_size(block);
    std::size_t peak = peakHeapBytes.load();
    while (live > peak && !peakHeapBytes.compare_exchange_weak(peak, live)) {
    }
}

void* countedAllocation(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    countAllocation(block);
    return block;
}

void countedRelease(void* block) {
    if (block != nullptr) {
        liveHeapBytes.fetch_sub(malloc_usable_size(block));
        std::free(block);
    }
}

// The peak of live heap memory during `work`, beyond what was live before it.
template <typename Work>
double peakMebibytesDuring(Work&& work) {
    const std::size_t before = liveHeapBytes.load();
    peakHeapBytes.store(before);
    work();
    return static_cast<double>(peakHeapBytes.load() - before) / (1024.0 * 1024.0);
}

} // namespace

void* operator new(std::size_t size) { return countedAllocation(size); }
void* operator new[](std::size_t size) { return countedAllocation(size); }
void operator delete(void* block) noexcept { countedRelease(block); }
void operator delete[](void* block) noexcept { countedRelease(block); }
void operator delete(void* block, std::size_t) noexcept { countedRelease(block); }
void operator delete[](void* block, std::size_t) noexcept { countedRelease(block); }

namespace {

using namespace velto;

const std::string& realisticDocument() { return velto::bench::realisticDocument(VELTO_REALISTIC_DOCUMENT); }
const std::string& internationalDocument() {
    return velto::bench::internationalDocument(VELTO_INTERNATIONAL_DOCUMENT);
}

std::string repeat(const std::string& unit, std::size_t count) {
    std::string text;
    text.reserve(unit.size() * count);
    for (std::size_t index = 0; index < count; ++index) {
        text += unit;
    }
    return text;
}

// Pathological inputs by name, each at a size parameter n.
struct Pathological {
    const char* name;
    std::size_t n;
    std::function<std::string(std::size_t)> generate;
};

std::string deepList(std::size_t blocks) {
    std::string block;
    for (std::size_t depth = 0; depth < 1000; ++depth) {
        block += std::string(2 * depth, ' ') + "- a\n";
    }
    return repeat(block + "\n", blocks);
}

// 32 levels of list items opened once, then n lines that keep all of them
// open (each continues the innermost item at its content column).
std::string nestedLists32(std::size_t lines) {
    std::string text;
    for (std::size_t depth = 0; depth < 32; ++depth) {
        text += std::string(2 * depth, ' ') + "- a\n";
    }
    return text + repeat(std::string(64, ' ') + "a\n", lines);
}

// A header and delimiter row, then one row of n cells (n pipes).
std::string wideTableRow(std::size_t cells) {
    return "| a | b |\n| - | - |\n" + repeat("|", cells) + "\n";
}

// Inline cases stay below the 16,384 delimiter runs of one block at N and 4N,
// so pairing really runs there; at 16N they pass it and measure the block
// whose runs stay unpaired.
const std::vector<Pathological>& pathologicalInputs() {
    static const std::vector<Pathological> inputs{
        {"closers_a_", 4000, [](std::size_t n) { return repeat("a_ ", n); }},
        {"openers_a", 4000, [](std::size_t n) { return repeat("_a ", n); }},
        {"mixed_star_runs", 2000, [](std::size_t n) { return repeat("*a **a ", n); }},
        {"brackets", 4000, [](std::size_t n) { return repeat("[", n) + repeat("]", n); }},
        // One paragraph of unclosed link suffixes, 1 MiB at 4N: every
        // destination walk would run to its byte limit over the same bytes.
        {"unclosed_link_suffixes", 52429, [](std::size_t n) { return repeat("[a](b", n); }},
        {"unclosed_link_suffixes_balanced", 32768, [](std::size_t n) { return repeat("[a](b(c)", n); }},
        {"nested_quotes_64", 4000, [](std::size_t n) { return repeat(repeat(">", 64) + " a\n", n); }},
        {"nested_lists_32", 4000, nestedLists32},
        {"lists_1000_deep", 1, deepList},
        {"lines_200000_bytes", 5, [](std::size_t n) { return repeat(repeat("word ", 40000) + "\n", n); }},
        // Unclosed brackets before unclosed suffixes, one line: 1.3 MB at 4N.
        {"bracket_paren_runs", 65536, [](std::size_t n) { return repeat("[ (](", n); }},
        // 65,000 pipes in one row at N: at 16N the table still stays below
        // the byte cap of one leaf (LeafBoundary), which would cut it.
        {"table_row_pipes", 65000, wideTableRow},
    };
    return inputs;
}

// One line of `bytes` (n MiB) made of a repeated unit, or nested brackets.
std::string singleLine(const std::string& unit, std::size_t bytes) { return repeat(unit, bytes / unit.size()); }

const std::vector<Pathological>& singleLineInputs() {
    static const std::vector<Pathological> inputs{
        {"line_bracket_paren", 1, [](std::size_t n) { return singleLine("[ (](", n << 20); }},
        {"line_unclosed_link", 1, [](std::size_t n) { return singleLine("[a](b", n << 20); }},
        {"line_unclosed_bracket", 1, [](std::size_t n) { return singleLine("[a", n << 20); }},
        {"line_nested_brackets", 1, [](std::size_t n) { return repeat("[", n << 19) + repeat("]", n << 19); }},
    };
    return inputs;
}

// Untimed: the heap's free pages go back to the system before a parse.
void startOnAFreshHeap(benchmark::State& state) {
    state.PauseTiming();
    malloc_trim(0);
    state.ResumeTiming();
}

const ContainerEngine& engine() {
    static const ContainerEngine parser(FeatureRegistry::registeredFeatures());
    return parser;
}

void parseWithVelto(benchmark::State& state, const std::string& text) {
    BufferMarkdownSource source(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    double peak = 0;
    for (auto _ : state) {
        startOnAFreshHeap(state);
        peak = std::max(peak, peakMebibytesDuring([&] {
            std::size_t spans = 0;
            engine().stream(source, 0, ParserState::documentStart(), nullptr, [&](const ParsedWindow& window) {
                spans += window.spans.size();
                return true;
            });
            benchmark::DoNotOptimize(spans);
        }));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["peak_MiB"] = peak;
}

// The whole input as one window, as a document is opened; the first parse of
// a new engine is timed apart as `cold_ms`.
void parseWithVeltoWindow(benchmark::State& state, const std::string& text) {
    BufferMarkdownSource source(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    const ByteRange whole{0, source.byteCount()};
    double cold = 0;
    std::size_t spanCount = 0;
    double peak = peakMebibytesDuring([&] {
        const ContainerEngine fresh(FeatureRegistry::registeredFeatures());
        const auto started = std::chrono::steady_clock::now();
        spanCount = fresh.parse(source, whole, ParseContext::documentStart()).spans.size();
        cold = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    });
    for (auto _ : state) {
        startOnAFreshHeap(state);
        peak = std::max(peak, peakMebibytesDuring([&] {
            benchmark::DoNotOptimize(engine().parse(source, whole, ParseContext::documentStart()).spans.size());
        }));
    }
    const double spansMebibytes = static_cast<double>(spanCount * sizeof(SyntaxSpan)) / (1024.0 * 1024.0);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["peak_MiB"] = peak;
    state.counters["cold_ms"] = cold;
    state.counters["spans_MiB"] = spansMebibytes;
    state.counters["work_per_byte"] =
        (peak - spansMebibytes) * 1024.0 * 1024.0 / static_cast<double>(std::max<std::size_t>(text.size(), 1));
    state.counters["work_bound"] = static_cast<double>(ContainerEngine::workBytesPerWindowByte);
}

int countBlock(MD_BLOCKTYPE, void*, void* counter) {
    ++*static_cast<std::size_t*>(counter);
    return 0;
}
int countSpan(MD_SPANTYPE, void*, void* counter) {
    ++*static_cast<std::size_t*>(counter);
    return 0;
}
int countText(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void* counter) {
    ++*static_cast<std::size_t*>(counter);
    return 0;
}

void parseWithMd4c(benchmark::State& state, const std::string& text) {
    MD_PARSER parser{};
    parser.flags = MD_DIALECT_GITHUB | MD_FLAG_LATEXMATHSPANS;
    parser.enter_block = countBlock;
    parser.leave_block = countBlock;
    parser.enter_span = countSpan;
    parser.leave_span = countSpan;
    parser.text = countText;
    for (auto _ : state) {
        startOnAFreshHeap(state);
        std::size_t events = 0;
        md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, &events);
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void parseWithCmarkGfm(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        startOnAFreshHeap(state);
        cmark_parser* parser = velto::bench::newCmarkGfmParser();
        cmark_parser_feed(parser, text.data(), text.size());
        cmark_node* document = cmark_parser_finish(parser);
        benchmark::DoNotOptimize(document);
        cmark_node_free(document);
        cmark_parser_free(parser);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void registerAll() {
    using Runner = void (*)(benchmark::State&, const std::string&);
    const std::pair<const char*, Runner> parsers[] = {
        {"velto", parseWithVelto}, {"md4c", parseWithMd4c}, {"cmark_gfm", parseWithCmarkGfm}};
    for (const auto& [parserName, runner] : parsers) {
        benchmark::RegisterBenchmark((std::string("realistic_16MiB/") + parserName).c_str(),
                                     [runner](benchmark::State& state) { runner(state, realisticDocument()); })
            ->Unit(benchmark::kMillisecond);
    }
    for (const auto& [parserName, runner] : parsers) {
        benchmark::RegisterBenchmark((std::string("international_16MiB/") + parserName).c_str(),
                                     [runner](benchmark::State& state) { runner(state, internationalDocument()); })
            ->Unit(benchmark::kMillisecond);
    }
    const auto registerPathological = [&](const Pathological& input, std::size_t scale, const std::string& size) {
        // Made when the row runs: the 16 MiB lines are not held by rows filtered out.
        auto text = std::make_shared<std::string>();
        std::vector<std::pair<const char*, Runner>> runners(std::begin(parsers), std::end(parsers));
        runners.insert(runners.begin() + 1, {"velto_window", parseWithVeltoWindow});
        for (const auto& [parserName, runner] : runners) {
            const std::string name = std::string("pathological/") + input.name + "/" + size + "/" + parserName;
            benchmark::RegisterBenchmark(name.c_str(), [runner, text, &input, scale](benchmark::State& state) {
                if (text->empty()) *text = input.generate(input.n * scale);
                runner(state, *text);
            })->Unit(benchmark::kMicrosecond);
        }
    };
    for (const Pathological& input : pathologicalInputs()) {
        for (const auto& [scale, size] : {std::pair<std::size_t, const char*>{1, "N"}, {4, "4N"}, {16, "16N"}}) {
            registerPathological(input, scale, size);
        }
    }
    for (const Pathological& input : singleLineInputs()) {
        for (const auto& [scale, size] : {std::pair<std::size_t, const char*>{1, "1MiB"}, {4, "4MiB"}, {16, "16MiB"}}) {
            registerPathological(input, scale, size);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    registerAll();
    return velto::bench::runRegisteredBenchmarks(argc, argv);
}
