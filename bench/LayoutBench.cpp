// Layout of one 64 KiB band of mixed Markdown (headings, paragraphs with
// emphasis, links and inline code, lists, quotes, code blocks, tables):
//   LayoutWarm          `layout(...)` alone, the run table built outside the
//                       timed loop, the measurer's width cache warm after a
//                       first pass: the target is under 1 ms;
//   LayoutWarmPlatformMeasurer
//                       the same with the canvas's own measurer (shaping
//                       with the pinned fonts) in place of the stub;
//   MeasureWordsBare    the same warm measurer asked for every word and
//                       space of the band in a bare loop: the same-run
//                       baseline of what measuring alone costs;
//   LayoutColdFirstPass the first pass: an empty width cache and an empty
//                       table cache.
// And typing through a canvas:
//   TypingLongParagraph one key after the other in the middle of a file that
//                       is one paragraph of words (1 and 16 MiB on source
//                       lines of about 70 bytes, 1 MiB on one line; no blank
//                       line), each key applied
//                       through the edit path and refreshed as the canvas
//                       refreshes after an edit; the second argument turns
//                       the kept lines of long paragraphs off (0) or on (1),
//                       so both are measured in one run.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchCanvas.hpp"
#include "bench/BenchQt.hpp"
#include "bench/BenchWidgets.hpp"
#include "editor/layout/EditorLayout.hpp"
#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"
#include "markdown/syntax/ParseContext.hpp"

namespace {

using namespace velto;

constexpr int32_t point = 65536;
constexpr std::size_t bandBytes = 64 * 1024;

// Widths cached per (style, inline style, bytes), as a platform measurer
// keeps its shaped runs. A miss "shapes" the bytes: a per-byte advance table.
class CachingMeasurer final : public EditorTextMeasuring {
public:
    using EditorTextMeasuring::width;

    int32_t width(ByteRange range, const MarkdownSource& source, EditorTextStyle style) const override {
        return width(range, source, style, EditorInlineRunStyle{});
    }
    int32_t width(ByteRange range, const MarkdownSource& source, EditorTextStyle style,
                  EditorInlineRunStyle inlineStyle) const override {
        const ByteWindow window = source.bytes(range);
        if (window.range == range) {
            const std::string_view bytes(reinterpret_cast<const char*>(window.bytes.data()), window.bytes.size());
            return cached(bytes, style, inlineStyle);
        }
        const std::vector<uint8_t> copy = source.readBytes(range);
        return cached(std::string_view(reinterpret_cast<const char*>(copy.data()), copy.size()), style, inlineStyle);
    }
    int32_t width(std::string_view text, EditorTextStyle style, EditorInlineRunStyle inlineStyle) const override {
        return cached(text, style, inlineStyle);
    }
    int32_t lineHeight(EditorTextStyle style) const override {
        return style.kind() == EditorTextStyle::Case::heading ? 30 * point : 20 * point;
    }
    int32_t spaceWidth(EditorTextStyle) const override { return 4 * point; }

    CachingMeasurer() { cache_.reserve(16384); }

private:
    struct Key {
        uint32_t style = 0;
        std::string bytes;
    };
    struct KeyView {
        uint32_t style = 0;
        std::string_view bytes;
    };
    struct Hasher {
        using is_transparent = void;
        // FNV-1a over the style and the bytes: words are short.
        std::size_t operator()(const KeyView& key) const {
            uint64_t hash = 14695981039346656037ull ^ key.style;
            for (unsigned char byte : key.bytes) hash = (hash ^ byte) * 1099511628211ull;
            return static_cast<std::size_t>(hash ^ (hash >> 29));
        }
        std::size_t operator()(const Key& key) const { return (*this)(KeyView{key.style, key.bytes}); }
    };
    struct Equal {
        using is_transparent = void;
        static KeyView view(const Key& key) { return {key.style, key.bytes}; }
        static KeyView view(const KeyView& key) { return key; }
        bool operator()(const auto& left, const auto& right) const {
            return view(left).style == view(right).style && view(left).bytes == view(right).bytes;
        }
    };

    int32_t cached(std::string_view bytes, EditorTextStyle style, EditorInlineRunStyle inlineStyle) const {
        const uint32_t styleKey = static_cast<uint32_t>(style.kind()) << 24 |
                                  static_cast<uint32_t>(style.level() & 0xFF) << 16 | inlineStyle.rawValue;
        const KeyView key{styleKey, bytes};
        if (auto found = cache_.find(key); found != cache_.end()) return found->second;
        int64_t advance = 0;
        for (unsigned char byte : bytes) advance += (5 + byte % 4) * point;
        const auto result = static_cast<int32_t>(std::min<int64_t>(advance, INT32_MAX));
        cache_.emplace(Key{styleKey, std::string(bytes)}, result);
        return result;
    }

    mutable std::unordered_map<Key, int32_t, Hasher, Equal> cache_;
};

std::string mixedBand() {
    std::string text;
    for (int section = 0; text.size() < bandBytes; ++section) {
        const std::string n = std::to_string(section);
        text += "## Section " + n + "\n\n";
        text += "The *quick* brown fox " + n + " jumps over the **lazy** dog and reads `inline code` beside a "
                "[link to the docs](https://example.com/" + n + ") while the paragraph goes on long enough to "
                "wrap across several display lines of the column.\n\n";
        text += "- first item with some words\n- second item with *emphasis*\n  - nested item " + n + "\n\n";
        text += "> A quoted remark that spans\n> two source lines.\n\n";
        if (section % 3 == 0) text += "```cpp\nint value = " + n + ";\nreturn value * 2;\n```\n\n";
        if (section % 4 == 0) text += "| name | value |\n|---|--:|\n| alpha | " + n + " |\n| beta | 2 |\n\n";
    }
    text.resize(bandBytes);
    return text;
}

struct Band {
    Band() : text(mixedBand()), source(std::vector<uint8_t>(text.begin(), text.end())) {
        static const ContainerEngine engine(FeatureRegistry::registeredFeatures());
        const ParsedWindow window = engine.parse(source, {0, source.byteCount()}, ParseContext::documentStart());
        spans = window.spans;
        covered = window.scannedRange;
        runs = EditorInlineRunTable(spans, &source, nullptr, nullptr, window.scannedRange);
        for (uint64_t at = 0; at < text.size();) {
            uint64_t end = at;
            const auto separator = [&](uint64_t offset) { return text[offset] == ' ' || text[offset] == '\n'; };
            if (separator(at)) {
                if (text[at] == ' ') words.push_back({at, at + 1});
                ++at;
                continue;
            }
            while (end < text.size() && !separator(end)) ++end;
            words.push_back({at, end});
            at = end;
        }
    }

    std::string text;
    BufferMarkdownSource source;
    std::vector<SyntaxSpan> spans;
    ByteRange covered;
    EditorInlineRunTable runs;
    std::vector<ByteRange> words; // every word and space
};

const Band& band() {
    static const Band band;
    return band;
}

StyleMetricsID metrics() { return StyleMetricsID(VeltoThemeName::veltoDark, VeltoAppearance::dark, 14, 1.0, 0); }

void layoutWarm(benchmark::State& state, const EditorTextMeasuring& measurer) {
    const Band& fixture = band();
    TableMeasurement tables(TableMeasurement::widthBucketQ16);
    EditorHeightEstimate heights;
    const EditorLayout engine(measurer, 700 * point, metrics(), 22 * point, VeltoRhythm{},
                              EditorLayoutOverflowPolicy::preserve, tables, heights);
    benchmark::DoNotOptimize(engine.layout(fixture.source, fixture.spans, fixture.covered, &fixture.runs));
    for (auto _ : state) {
        EditorLayoutResult result = engine.layout(fixture.source, fixture.spans, fixture.covered, &fixture.runs);
        benchmark::DoNotOptimize(result);
    }
    state.counters["lines"] = static_cast<double>(
        engine.layout(fixture.source, fixture.spans, fixture.covered, &fixture.runs).lines.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fixture.covered.count()));
}

void LayoutWarm(benchmark::State& state) { layoutWarm(state, CachingMeasurer()); }
BENCHMARK(LayoutWarm)->Unit(benchmark::kMicrosecond);

void LayoutWarmPlatformMeasurer(benchmark::State& state) { layoutWarm(state, *bench::newMeasurer()); }
BENCHMARK(LayoutWarmPlatformMeasurer)->Unit(benchmark::kMicrosecond);

void MeasureWordsBare(benchmark::State& state) {
    const Band& fixture = band();
    CachingMeasurer measurer;
    for (ByteRange word : fixture.words) benchmark::DoNotOptimize(measurer.width(word, fixture.source, EditorTextStyle::body));
    for (auto _ : state) {
        int64_t total = 0;
        for (ByteRange word : fixture.words) total += measurer.width(word, fixture.source, EditorTextStyle::body);
        benchmark::DoNotOptimize(total);
    }
    state.counters["calls"] = static_cast<double>(fixture.words.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fixture.covered.count()));
}
BENCHMARK(MeasureWordsBare)->Unit(benchmark::kMicrosecond);

void LayoutColdFirstPass(benchmark::State& state) {
    const Band& fixture = band();
    for (auto _ : state) {
        state.PauseTiming();
        auto measurer = std::make_unique<CachingMeasurer>();
        auto tables = std::make_unique<TableMeasurement>(TableMeasurement::widthBucketQ16);
        EditorHeightEstimate heights;
        const EditorLayout engine(*measurer, 700 * point, metrics(), 22 * point, VeltoRhythm{},
                                  EditorLayoutOverflowPolicy::preserve, *tables, heights);
        state.ResumeTiming();
        EditorLayoutResult result = engine.layout(fixture.source, fixture.spans, fixture.covered, &fixture.runs);
        benchmark::DoNotOptimize(result);
        state.PauseTiming();
        measurer.reset();
        tables.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fixture.covered.count()));
}
BENCHMARK(LayoutColdFirstPass)->Unit(benchmark::kMicrosecond);

// One paragraph of `bytes` of words on source lines of about `lineBytes`
// bytes, or on one line when `lineBytes` is 0.
std::string wordsWithoutBlankLines(std::size_t bytes, std::size_t lineBytes) {
    static constexpr std::string_view words[] = {"the", "quick", "brown", "fox", "jumps", "over", "a", "lazy",
                                                 "dog", "while", "paragraphs", "carry", "on", "without", "end"};
    std::string text;
    text.reserve(bytes + 16);
    std::size_t line = 0;
    for (std::size_t at = 0; text.size() < bytes; ++at) {
        const std::string_view word = words[(at * 7 + at / 15) % std::size(words)];
        text += word;
        line += word.size() + 1;
        const bool ends = lineBytes > 0 && line >= lineBytes;
        text += ends ? '\n' : ' ';
        if (ends) line = 0;
    }
    return text;
}

void TypingLongParagraph(benchmark::State& state) {
    bench::ensureWidgetApplication();
    const std::size_t bytes = static_cast<std::size_t>(state.range(0)) << 20;
    bench::CanvasHost host(wordsWithoutBlankLines(bytes, static_cast<std::size_t>(state.range(2))), "longpara");
    auto& canvas = *host.canvas;
    auto& path = *host.editPath;
    canvas.navigate(bytes / 2);
    host.scheduler->runDue();
    canvas.layoutReuseForTesting().keepsParagraphs = state.range(1) != 0;
    static constexpr std::string_view letters = "the quick brown fox jumps over the lazy dog ";
    std::vector<double> times;
    std::size_t typed = 0;
    for (auto _ : state) {
        const uint64_t at = path.selection().focus;
        const uint8_t letter = static_cast<uint8_t>(letters[typed++ % letters.size()]);
        const auto start = std::chrono::steady_clock::now();
        if (!path.apply(EditorTypingCommands::literalReplacement({at, at}, {letter}, EditorSelection::caret(at + 1),
                                                                 UndoCoalescingClass::typing))) {
            state.SkipWithError("refused");
            break;
        }
        canvas.refreshAfterEdit();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        host.scheduler->runDue();
    }
    state.counters["covered_bytes"] = static_cast<double>(canvas.coveredRange()->count());
    state.counters["lines"] = static_cast<double>(canvas.layoutResultForTesting()->lines.size());
    bench::reportPercentiles(state, std::move(times));
}
BENCHMARK(TypingLongParagraph)
    ->ArgNames({"MiB", "kept", "lineBytes"})
    ->ArgsProduct({{1, 16}, {0, 1}, {70}})
    ->Args({1, 0, 0})
    ->Args({1, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300);

} // namespace

// The canvas rows need a widget application: made before any row runs.
int main(int argc, char** argv) {
    velto::bench::ensureWidgetApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
