// Whole documents parsed through ContainerEngine::stream, beside md4c
// (MD_DIALECT_GITHUB | MD_FLAG_LATEXMATHSPANS) and cmark-gfm (table,
// strikethrough, autolink and tasklist extensions) on the same bytes.
//
// Inputs: a realistic mixed document of about 16 MiB, made at build time by
// bench/tools/generate_realistic_markdown.py (VELTO_BENCH_DOCUMENT overrides
// the path), and pathological inputs at two sizes, N and 4N. Every input
// reports bytes per second: a linear parser keeps the same rate at 4N, and the
// pathological rates stay within a small factor of the realistic one.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <md4c.h>

#include "bench/BenchDocuments.hpp"
#include "bench/CmarkGfmPeer.hpp"
#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"

namespace {

using namespace velto;

const std::string& realisticDocument() { return velto::bench::realisticDocument(VELTO_REALISTIC_DOCUMENT); }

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

// Inline cases stay below the 16,384 delimiter runs of one block, so pairing
// really runs at both sizes.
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
        {"lists_1000_deep", 1, deepList},
        {"lines_200000_bytes", 5, [](std::size_t n) { return repeat(repeat("word ", 40000) + "\n", n); }},
    };
    return inputs;
}

const ContainerEngine& engine() {
    static const ContainerEngine parser(FeatureRegistry::registeredFeatures());
    return parser;
}

void parseWithVelto(benchmark::State& state, const std::string& text) {
    BufferMarkdownSource source(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    for (auto _ : state) {
        std::size_t spans = 0;
        engine().stream(source, 0, ParserState::documentStart(), nullptr, [&](const ParsedWindow& window) {
            spans += window.spans.size();
            return true;
        });
        benchmark::DoNotOptimize(spans);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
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
        std::size_t events = 0;
        md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, &events);
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void parseWithCmarkGfm(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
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
    for (const Pathological& input : pathologicalInputs()) {
        for (const std::size_t scale : {std::size_t{1}, std::size_t{4}}) {
            const std::size_t n = input.n * scale;
            auto text = std::make_shared<std::string>(input.generate(n));
            for (const auto& [parserName, runner] : parsers) {
                const std::string name = std::string("pathological/") + input.name + "/" + (scale == 1 ? "N" : "4N") +
                                         "/" + parserName;
                benchmark::RegisterBenchmark(name.c_str(), [runner, text](benchmark::State& state) {
                    runner(state, *text);
                })->Unit(benchmark::kMicrosecond);
            }
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
