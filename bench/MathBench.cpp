// Math typesetting: cold per-formula times with their 99th percentile, each
// formula's parse and its source shaped as one line for comparison, and warm
// cache hits beside a bare std::unordered_map lookup with the same keys and hash.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchQt.hpp"
#include "desktop/rich/MathTypesetMemoryCache.hpp"
#include "desktop/rich/MathTypesetter.hpp"
#include "desktop/text/VeltoTextLine.hpp"
#include "markdown/base/Utf16.hpp"
#include "markdown/math/MathParser.hpp"

namespace velto {
namespace {

// Every benchmark here walks the whole list from formulas() in each iteration, so a reported
// iteration time covers all the formulas and not one. The typesetting calls share theme(),
// fontSize and a final true argument, and keyOf builds its cache key from the same values. The
// typesetter's memory cache is state shared across benchmarks: coldTypeset empties it before each
// formula, while warmTypeset fills it before its timed loop and so does not depend on which
// benchmark ran earlier.
constexpr double fontSize = 20;

const std::vector<std::string>& formulas() {
    // Built on the first call and kept for the life of the program, so the references and string
    // views taken from it stay valid.
    static const std::vector<std::string> all = {
        "\\frac{a}{b}", "\\frac{1}{2} + \\frac{3}{4}", "\\frac{x^2 + 1}{x - 1}", "\\frac{\\partial f}{\\partial x}",
        "\\frac{d}{dx} \\sin x = \\cos x", "\\sqrt{2}", "\\sqrt{x^2 + y^2}", "\\sqrt{\\frac{a}{b}}",
        "x = \\frac{-b \\pm \\sqrt{b^2 - 4ac}}{2a}", "\\sum_{i=1}^{n} i = \\frac{n(n+1)}{2}", "\\sum_{k=0}^{\\infty} x^k",
        "\\prod_{i=1}^{n} a_i", "\\int_0^1 x^2 \\, dx", "\\int_{-\\infty}^{\\infty} e^{-x^2} dx = \\sqrt{\\pi}",
        "\\oint_C \\vec{F} \\cdot d\\vec{r}", "\\iint_D f(x, y) \\, dA", "\\lim_{x \\to 0} \\frac{\\sin x}{x} = 1",
        "\\lim_{n \\to \\infty} \\left(1 + \\frac{1}{n}\\right)^n = e", "\\max_{i} a_i", "\\min_{x \\in S} f(x)",
        "\\begin{pmatrix} a & b & c \\\\ d & e & f \\\\ g & h & i \\end{pmatrix}",
        "\\begin{bmatrix} 1 & 0 \\\\ 0 & 1 \\end{bmatrix}", "\\begin{vmatrix} a & b \\\\ c & d \\end{vmatrix}",
        "\\det \\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix} = ad - bc",
        "f(x) = \\begin{cases} x & x \\ge 0 \\\\ -x & x < 0 \\end{cases}",
        "\\begin{cases} 1 & \\text{if } n = 0 \\\\ n \\cdot f(n-1) & \\text{otherwise} \\end{cases}",
        "\\hat{x}", "\\bar{z}", "\\vec{v} \\times \\vec{w}", "\\dot{x} + \\ddot{x}", "\\tilde{f}", "\\widehat{abc}",
        "\\overline{AB}", "\\underline{x}", "e^{i\\pi} + 1 = 0", "a^2 + b^2 = c^2", "x_i^2 + y_j^2",
        "\\alpha + \\beta = \\gamma", "\\sin^2 \\theta + \\cos^2 \\theta = 1", "\\log_2 n", "\\ln(1 + x)",
        "\\mathbf{A} \\mathbf{x} = \\mathbf{b}", "\\mathrm{d}x", "\\mathit{speed}", "\\left[ \\frac{a}{b} \\right]",
        "\\left\\{ x \\mid x > 0 \\right\\}", "\\overset{?}{=}", "\\underset{n}{\\max}", "P(A \\mid B) = \\frac{P(B \\mid A) P(A)}{P(B)}",
        "\\nabla \\cdot \\vec{E} = \\frac{\\rho}{\\varepsilon_0}",
    };
    return all;
}

const VeltoTheme& theme() {
    static const VeltoTheme value = VeltoTheme::named(defaultVeltoThemeName, 1, false);
    return value;
}

double secondsOf(std::chrono::steady_clock::duration span) { return std::chrono::duration<double>(span).count(); }

// Every formula typeset with the cache emptied before each; counters give
// the 99th percentile and the mean of one formula in milliseconds.
void coldTypeset(benchmark::State& state) {
    // Holds one entry per formula per iteration, so the percentile ranks single formulas and not
    // whole passes.
    std::vector<double> times;
    for (auto _ : state) {
        for (const auto& formula : formulas()) {
            // Cleared before the clock is read, so the samples leave this cost out; the library's
            // own iteration time includes it. Without the call, later iterations could be answered
            // from the cache.
            MathTypesetter::clearMemoryCache();
            const auto start = std::chrono::steady_clock::now();
            auto result = MathTypesetter::typeset(formula, theme(), fontSize, true);
            times.push_back(secondsOf(std::chrono::steady_clock::now() - start));
            benchmark::DoNotOptimize(result);
        }
    }
    // The percentile below is picked by position, which needs ascending order.
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double time : times) sum += time;
    // Integer division picks the index: one pass over the 50 formulas gives 50 * 99 / 100 = 49,
    // the slowest sample, and four passes give 198 of 0 to 199, the second slowest.
    state.counters["p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)] * 1e3;
    state.counters["mean_ms"] = sum / static_cast<double>(times.size()) * 1e3;
}
BENCHMARK(coldTypeset)->Unit(benchmark::kMillisecond);

// The parse alone of every formula.
void parseAlone(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& formula : formulas()) {
            // The result is not checked, so a formula that failed to parse would still be timed.
            auto result = MathParser::parse(formula, MarkdownLimits::standard(), 16 << 20,
                                            std::chrono::duration<double>(0.1), {});
            benchmark::DoNotOptimize(result);
        }
    }
}
BENCHMARK(parseAlone)->Unit(benchmark::kMillisecond);

// Every formula's source shaped as one line at the display size: the text
// measurer's cost for the same characters.
void shapeSource(benchmark::State& state) {
    // Made once before the loop, so the rows time shaping and not the building of attributes.
    const VeltoTextAttributes attributes = MathTypesetter::baseAttributes(theme(), fontSize);
    for (auto _ : state) {
        for (const auto& formula : formulas()) {
            // The line below takes the text by move, so each pass has to build a new one.
            VeltoAttributedLine text;
            text.append(std::string_view(formula), attributes);
            VeltoTextLine line(std::move(text));
            benchmark::DoNotOptimize(line);
        }
    }
}
BENCHMARK(shapeSource)->Unit(benchmark::kMillisecond);

// Sets the key fields to what the typeset calls in this file use; a change to their arguments has
// to be made here too.
MathTypesetCacheKey keyOf(const std::string& source) {
    MathTypesetCacheKey key;
    key.source = source;
    key.themeIdentity = theme().cacheIdentity;
    key.appearance = theme().appearance;
    // Floating-point values enter the key as their bit patterns, so they compare exactly as
    // integers: a font size of 20 becomes 0x4034000000000000.
    key.textScaleBits = std::bit_cast<uint64_t>(theme().textScale);
    key.fontSizeBits = std::bit_cast<uint64_t>(fontSize);
    key.display = true;
    key.markdownLimits = MarkdownLimits::standard();
    key.rendererVersion = MathTypesetter::rendererVersion;
    return key;
}

// Cache hits through the typesetter for the sources under 200 bytes.
void warmTypeset(benchmark::State& state) {
    // An untimed pass that fills the cache, so the loop below starts with the formulas already
    // typeset.
    for (const auto& formula : formulas()) MathTypesetter::typeset(formula, theme(), fontSize, true);
    for (auto _ : state) {
        for (const auto& formula : formulas()) {
            auto result = MathTypesetter::typeset(formula, theme(), fontSize, true);
            benchmark::DoNotOptimize(result);
        }
    }
    // One iteration counts as 50 items, as in bareMapLookup, so the two rows can be compared per
    // lookup.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(formulas().size()));
}
BENCHMARK(warmTypeset)->Unit(benchmark::kMicrosecond);

// A bare map lookup of the same keys with the same hash.
void bareMapLookup(benchmark::State& state) {
    std::unordered_map<MathTypesetCacheKey, MathTypesetCacheValue> map;
    // The values are empty because only finding the key is measured.
    for (const auto& formula : formulas()) map.emplace(keyOf(formula), MathTypesetCacheValue{});
    for (auto _ : state) {
        for (const auto& formula : formulas()) {
            // The key is built inside the timed loop, so the row includes filling its fields as
            // well as hashing and comparing.
            auto found = map.find(keyOf(formula));
            benchmark::DoNotOptimize(found);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(formulas().size()));
}
BENCHMARK(bareMapLookup)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velto

int main(int argc, char** argv) { return velto::bench::runQtBenchmarks(argc, argv); }
