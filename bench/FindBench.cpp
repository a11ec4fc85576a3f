// Find sessions against same-run baselines.
//
// Literal/<word>/<options>   a whole search of a piece-table source over a
//                            mapped 16 MiB Markdown file, advanced in slices of
//                            16 MiB as the canvas does at most, with the find
//                            bar's option sets ({} and {caseSensitive}); words
//                            occurring fewer than 10,000 times (the session
//                            stops at 10,000) and one that never occurs.
//                            `vsMemcpy` is the search's bandwidth divided by
//                            memcpy's over the same number of bytes, measured
//                            in this run (target: at least 0.25).
// Memcpy                     memcpy of the 16 MiB, for reference.
// Pattern/<pattern>          a whole regular-expression search of the first
//                            2 MiB with the find bar's default options (case-
//                            and diacritic-insensitive), the pattern compiled
//                            beforehand (a session stops after 2^26 instruction
//                            steps); `nsPerStep` is the time per counted
//                            instruction step.
// PatternExact/<pattern>     the same with caseSensitive and diacriticSensitive.
// PatternCompile/<pattern>   parsing and compiling the pattern alone.
// RE2/<pattern>, PCRE2JIT/<pattern>
//                            the same patterns over the same bytes, case-
//                            insensitive, for MB/s beside the session's.
// RE2Exact/<pattern>         RE2, case-sensitive, beside PatternExact.
// RE2Unicode/<pattern>, PCRE2JITUnicode/<pattern>
//                            the peers doing the session's Unicode work: RE2
//                            with \w spelled as the Unicode word class (RE2's
//                            \b stays ASCII: it has no Unicode form), PCRE2
//                            with PCRE2_UCP (Unicode properties for \w and \b).
//                            Targets: PatternExact at least RE2Exact on the
//                            alternation and on \byli\w+, at least half of it on
//                            (\w|\w\w)+#!; Pattern at least 0.7 of PatternExact.

#include <fcntl.h>
#include <unistd.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <re2/re2.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "editor/find/EditorSearchSession.hpp"
#include "bench/BenchDocuments.hpp"
#include "bench/BenchFindDocument.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"
#include "markdown/storage/PieceTableMarkdownSource.hpp"
#include "markdown/storage/VeltoPieceTable.hpp"

namespace {

using namespace velto;
using Clock = std::chrono::steady_clock;

constexpr std::size_t documentBytes = 16u << 20;
constexpr std::size_t patternBytes = 2u << 20;
constexpr uint64_t canvasSliceBytes = 16u << 20;

std::shared_ptr<PieceTableMarkdownSource> mappedSource(const std::string& text, const char* name) {
    auto table = VeltoPieceTable::create(bench::mappedDocumentHolding(text, name));
    if (!table) {
        std::abort();
    }
    return std::make_shared<PieceTableMarkdownSource>(*table);
}

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

struct Fixture {
    std::string text;
    std::shared_ptr<PieceTableMarkdownSource> source;
    std::shared_ptr<PieceTableMarkdownSource> patternSource;
    // Searched words: three that occur fewer than 10,000 times, one never.
    std::vector<std::string> words;
    std::vector<std::string> patterns;
    double memcpyBytesPerSecond = 0;
};

int64_t countMatches(const Fixture& fixture, const std::string& word, EditorSearchOptions options) {
    const EditorSearchOutcome outcome = EditorSearch::run(fixture.source, bytesOf(word), options, 10000);
    return static_cast<int64_t>(outcome.result().matches.size()) + (outcome.result().reachedMatchLimit ? 1 : 0);
}

double measureMemcpy(const std::string& text) {
    std::vector<char> target(text.size());
    double best = 0;
    for (int round = 0; round < 8; ++round) {
        const auto start = Clock::now();
        std::memcpy(target.data(), text.data(), text.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        best = std::max(best, static_cast<double>(text.size()) / seconds);
    }
    return best;
}

const Fixture& fixture() {
    static const Fixture made = [] {
        Fixture fixture;
        bench::FindDocumentWriter writer(bench::findDocumentSeed);
        fixture.text = writer.write(documentBytes);
        fixture.source = mappedSource(fixture.text, "velto-find-bench.md");
        fixture.patternSource = mappedSource(fixture.text.substr(0, patternBytes), "velto-find-bench-prefix.md");
        fixture.words = bench::findBenchWords(writer, [&](const std::string& word, EditorSearchOptions options) {
            return countMatches(fixture, word, options);
        });
        fixture.words.push_back("qzxjvwkq");
        const std::string& prefixWord = fixture.words[1];
        fixture.patterns.push_back("\\b" + prefixWord.substr(0, 3) + "\\w+");
        std::string alternation = "(";
        for (int index = 0; index < 5; ++index) {
            alternation += (index ? "|" : "") + writer.vocabulary()[static_cast<std::size_t>(40 + 17 * index)];
        }
        fixture.patterns.push_back(alternation + ")");
        // Exponential for a backtracking matcher on every run of word characters.
        fixture.patterns.push_back("(\\w|\\w\\w)+#!");
        fixture.memcpyBytesPerSecond = measureMemcpy(fixture.text);
        return fixture;
    }();
    return made;
}

// MARK: - Benchmarks

void Memcpy(benchmark::State& state) {
    const Fixture& f = fixture();
    std::vector<char> target(f.text.size());
    for (auto _ : state) {
        std::memcpy(target.data(), f.text.data(), f.text.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.text.size()));
}
BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond);

void Literal(benchmark::State& state) {
    const Fixture& f = fixture();
    const std::string& word = f.words[static_cast<std::size_t>(state.range(0))];
    const EditorSearchOptions options =
        state.range(1) == 0 ? EditorSearchOptions{} : EditorSearchOptions{EditorSearchOptions::caseSensitive};
    state.SetLabel(word + (state.range(1) == 0 ? " {}" : " {caseSensitive}"));
    int64_t matches = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        EditorSearchSession session(f.source, bytesOf(word), options, 10000,
                                    EditorSearch::maximumRegexInstructionSteps);
        for (;;) {
            const EditorSearchAdvanceOutcome answer = session.advance(canvasSliceBytes);
            if (answer.isCompleted()) {
                matches = static_cast<int64_t>(answer.outcome().result().matches.size());
                break;
            }
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(f.text.size());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["matches"] = static_cast<double>(matches);
    state.counters["vsMemcpy"] = bytes / seconds / f.memcpyBytesPerSecond;
}
BENCHMARK(Literal)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);

// A whole search of the first 2 MiB with the pattern compiled beforehand.
void searchPattern(benchmark::State& state, EditorSearchOptions options) {
    const Fixture& f = fixture();
    const std::string& pattern = f.patterns[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(pattern);
    options.insert(EditorSearchOptions::regularExpression);
    const auto compiled = EditorRegexStream::make(bytesOf(pattern), options);
    if (!compiled) {
        state.SkipWithError(compiled.error().message.c_str());
        return;
    }
    int64_t matches = 0;
    uint64_t steps = 0;
    uint64_t flushes = 0;
    double seconds = 0;
    std::string diagnostic;
    for (auto _ : state) {
        const auto start = Clock::now();
        EditorSearchSession session(f.patternSource, *compiled, options, 10000,
                                    EditorSearch::maximumRegexInstructionSteps);
        for (;;) {
            const EditorSearchAdvanceOutcome answer = session.advance(canvasSliceBytes);
            if (answer.isCompleted()) {
                matches = static_cast<int64_t>(answer.outcome().result().matches.size());
                diagnostic = answer.outcome().result().diagnostic.value_or("");
                break;
            }
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        steps += session.regex()->instructionSteps();
        flushes = session.regex()->memoFlushes();
    }
    if (!diagnostic.empty()) {
        state.SkipWithError(diagnostic.c_str());
        return;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * patternBytes));
    state.counters["matches"] = static_cast<double>(matches);
    state.counters["stepsPerByte"] =
        static_cast<double>(steps) / static_cast<double>(state.iterations()) / static_cast<double>(patternBytes);
    state.counters["nsPerStep"] = seconds * 1e9 / static_cast<double>(steps);
    state.counters["memoFlushes"] = static_cast<double>(flushes);
}

// The find bar's default options: case- and diacritic-insensitive.
void Pattern(benchmark::State& state) { searchPattern(state, {}); }
BENCHMARK(Pattern)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void PatternExact(benchmark::State& state) {
    searchPattern(state, {EditorSearchOptions::caseSensitive, EditorSearchOptions::diacriticSensitive});
}
BENCHMARK(PatternExact)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Parsing and compiling alone, with the find bar's default options.
void PatternCompile(benchmark::State& state) {
    const Fixture& f = fixture();
    const std::string& pattern = f.patterns[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(pattern);
    const std::vector<uint8_t> query = bytesOf(pattern);
    for (auto _ : state) {
        auto compiled = EditorRegexStream::make(query, {EditorSearchOptions::regularExpression});
        benchmark::DoNotOptimize(compiled);
    }
}
BENCHMARK(PatternCompile)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// `pattern` with each \w spelled as the Unicode word class.
std::string withUnicodeWordClass(const std::string& pattern) {
    std::string spelled;
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        if (pattern.compare(at, 2, "\\w") == 0) {
            spelled += "[\\p{L}\\p{M}\\p{Nd}\\p{Pc}]";
            ++at;
        } else {
            spelled += pattern[at];
        }
    }
    return spelled;
}

void searchRE2(benchmark::State& state, bool caseSensitive, bool unicodeWords = false) {
    const Fixture& f = fixture();
    const std::string& listed = f.patterns[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(listed);
    const std::string pattern = unicodeWords ? withUnicodeWordClass(listed) : listed;
    RE2::Options options;
    options.set_case_sensitive(caseSensitive);
    const RE2 compiled(pattern, options);
    if (!compiled.ok()) {
        state.SkipWithError(compiled.error().c_str());
        return;
    }
    const std::string_view text(f.text.data(), patternBytes);
    int64_t matches = 0;
    for (auto _ : state) {
        matches = 0;
        re2::StringPiece input(text.data(), text.size());
        re2::StringPiece found;
        while (compiled.Match(input, 0, input.size(), RE2::UNANCHORED, &found, 1)) {
            ++matches;
            const std::size_t consumed = static_cast<std::size_t>(found.data() - input.data()) +
                                         std::max<std::size_t>(found.size(), 1);
            if (consumed > input.size()) {
                break;
            }
            input.remove_prefix(consumed);
        }
        benchmark::DoNotOptimize(matches);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * patternBytes));
    state.counters["matches"] = static_cast<double>(matches);
}

void RE2Search(benchmark::State& state) { searchRE2(state, false); }
BENCHMARK(RE2Search)->Name("RE2")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void RE2ExactSearch(benchmark::State& state) { searchRE2(state, true); }
BENCHMARK(RE2ExactSearch)->Name("RE2Exact")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void RE2UnicodeSearch(benchmark::State& state) { searchRE2(state, false, true); }
BENCHMARK(RE2UnicodeSearch)->Name("RE2Unicode")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void searchPCRE2(benchmark::State& state, uint32_t extraOptions) {
    const Fixture& f = fixture();
    const std::string& pattern = f.patterns[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(pattern);
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.c_str()), pattern.size(),
                                     PCRE2_UTF | PCRE2_CASELESS | extraOptions, &error, &errorOffset, nullptr);
    if (code == nullptr || pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) != 0) {
        state.SkipWithError("PCRE2 compilation failed");
        return;
    }
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(f.text.data());
    int64_t matches = 0;
    int64_t failures = 0;
    for (auto _ : state) {
        matches = 0;
        failures = 0;
        PCRE2_SIZE offset = 0;
        while (offset <= patternBytes) {
            const int result = pcre2_jit_match(code, subject, patternBytes, offset, 0, data, nullptr);
            if (result == PCRE2_ERROR_NOMATCH) {
                break;
            }
            if (result < 0) {
                // A match limit or similar: step over one byte and go on.
                ++failures;
                ++offset;
                continue;
            }
            ++matches;
            const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data);
            offset = std::max(vector[1], vector[0] + 1);
        }
        benchmark::DoNotOptimize(matches);
    }
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * patternBytes));
    state.counters["matches"] = static_cast<double>(matches);
    state.counters["failures"] = static_cast<double>(failures);
}

void PCRE2JIT(benchmark::State& state) { searchPCRE2(state, 0); }
BENCHMARK(PCRE2JIT)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void PCRE2JITUnicode(benchmark::State& state) { searchPCRE2(state, PCRE2_UCP); }
BENCHMARK(PCRE2JITUnicode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
