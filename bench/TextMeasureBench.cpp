// Text measuring and drawing: the measurer's cold and warm widths of every
// word of a 64 KiB mixed band, and 60 shaped lines drawn into an image, each
// beside Qt's own text path on the same words and faces.

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "BenchQt.hpp"
#include "desktop/text/VeltoDrawingFaces.hpp"
#include "desktop/text/VeltoMacTextMeasurer.hpp"
#include "desktop/text/VeltoTextLine.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"
#include "markdown/base/Utf8.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"

namespace {
// Counts calls to the replaced operator new below, across the whole process. warmLayoutCalls reads
// it before and after a pass and keeps the difference, so the running total never needs a reset.
// Relaxed order is enough, because the number guards no other data.
std::atomic<uint64_t> allocations{0};
} // namespace

// Replaces the global allocation function for the whole binary. The default array form forwards
// here, so new[] is counted too, while direct malloc calls and over-aligned allocations are not.
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be mistaken for exhausted memory, so an empty request
    // asks for one byte.
    if (void* pointer = std::malloc(size == 0 ? 1 : size)) return pointer;
    throw std::bad_alloc();
}
// Both delete forms must pair with the malloc above, so they have to be replaced together with
// operator new.
void operator delete(void* pointer) noexcept { std::free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { std::free(pointer); }

namespace velto {
namespace {

// A line of the band: its bytes and the style layout measures it in.
struct BandLine {
    // Byte offsets into Band::text, with upperBound exclusive. They hold only while that text
    // stays unchanged.
    ByteRange range;
    EditorTextStyle style;
};

struct Band {
    std::string text;
    std::vector<BandLine> lines;
};

// About 64 KiB of prose, code, Greek, CJK and emoji, made the same way every run.
const Band& mixedBand() {
    // Built once on the first call and then shared, so the benchmarks that use it see identical
    // bytes and ranges.
    static const Band band = [] {
        const char* prose[] = {
            "The quick brown fox jumps over the lazy dog while the editor measures every word it draws.",
            "Layout asks for widths of words and spaces, line heights and the boxes of inline images.",
            "Καλημέρα κόσμε, η γραμματοσειρά μετρά κάθε λέξη με την ίδια ακρίβεια.",
            "漢字と仮名の混じった文も 同じ 行で 測られる。 中文 排版 测试 文本。",
            "Emoji mark moods 🙂 and approval 👍🏽 or families 👨‍👩‍👧 inside ordinary sentences.",
        };
        const char* code[] = {
            "let value = compute(input) + 42; // returns -> result != nil && ok == true",
            "for (std::size_t index = 0; index < items.size(); ++index) { total += items[index]; }",
        };
        Band band;
        std::size_t line = 0;
        // The size is tested before a line is added, so the last line may carry the text slightly
        // past 64 KiB.
        while (band.text.size() < 64 * 1024) {
            const bool isCode = line % 4 == 3;
            const std::string content = isCode ? code[line % 2] : prose[line % 5];
            const uint64_t start = band.text.size();
            band.text += content;
            // Numbered lines keep words distinct across the band.
            band.text += " n" + std::to_string(line);
            // The range is closed before the newline is appended, so upperBound is the newline's
            // own offset and the newline is never measured.
            band.lines.push_back({ByteRange{start, band.text.size()}, isCode ? EditorTextStyle::code : EditorTextStyle::body});
            band.text += '\n';
            ++line;
        }
        return band;
    }();
    return band;
}

// Word ranges of a line (split at spaces).
std::vector<ByteRange> wordsOf(const std::string& text, ByteRange line) {
    std::vector<ByteRange> words;
    uint64_t start = line.lowerBound;
    // Runs one step past the last byte so that a word ending the line is closed without a trailing
    // space. The bound is tested first, so text[i] is not read there. For "ab  c" at 0 to 5, i=2
    // yields {0,2}, i=3 finds start already at 3 and yields nothing, and i=5 yields {4,5}.
    // Splitting at a space byte cannot cut a UTF-8 character, whose multi-byte sequences never
    // contain it.
    for (uint64_t i = line.lowerBound; i <= line.upperBound; ++i) {
        if (i == line.upperBound || text[i] == ' ') {
            if (i > start) words.push_back({start, i});
            start = i + 1;
        }
    }
    return words;
}

using bench::benchDefinition;
using bench::newMeasurer;

// Distinct words with the face each is measured in: body, bold and code.
struct FacedWord {
    std::string text;
    int face; // 0 body, 1 bold, 2 code
};

const std::vector<FacedWord>& distinctWords() {
    static const std::vector<FacedWord> words = [] {
        const Band& band = mixedBand();
        // The face is part of the key, since the same word in another face is a separate
        // measurement. The vector beside it keeps the order of first appearance, which the set
        // alone would lose.
        std::set<std::pair<std::string, int>> seen;
        std::vector<FacedWord> result;
        for (const auto& line : band.lines) {
            for (const auto& range : wordsOf(band.text, line.range)) {
                const std::string word = band.text.substr(range.lowerBound, range.count());
                const bool code = line.style == EditorTextStyle::code;
                // A word from a body line is listed twice, in body and in bold; one from a code
                // line once. So "n0" gives faces 0 and 1, and "n3" gives face 2.
                for (int face : code ? std::vector<int>{2} : std::vector<int>{0, 1}) {
                    if (seen.insert({word, face}).second) result.push_back({word, face});
                }
            }
        }
        return result;
    }();
    return words;
}

using bench::qtFontFor;

// Each iteration gets its own measurer, so widths kept by one instance cannot help the next.
// Creating and destroying it happen with the clock paused.
void coldMeasurerWidths(benchmark::State& state) {
    const auto& words = distinctWords();
    for (auto _ : state) {
        state.PauseTiming();
        auto measurer = newMeasurer();
        // The order must match FacedWord::face, which indexes this array. The pointers refer to
        // fonts reached through the measurer and must not be used after the reset below.
        const VeltoFont* faces[] = {&measurer->bodyFont(), &measurer->bodyBoldFont(), &measurer->codeFont()};
        state.ResumeTiming();
        for (const auto& word : words) benchmark::DoNotOptimize(measurer->width(word.text, *faces[word.face]));
        state.PauseTiming();
        // Without this explicit reset the measurer would be destroyed at the end of the loop body,
        // with the clock running again.
        measurer.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words.size()));
    state.counters["words"] = static_cast<double>(words.size());
}
BENCHMARK(coldMeasurerWidths)->Unit(benchmark::kMillisecond);

// Metrics and QString conversions are prepared before the loop, so the time covers
// horizontalAdvance alone. Words and faces are those of coldMeasurerWidths, which makes the item
// rates comparable.
void coldQtFontMetrics(benchmark::State& state) {
    const auto& words = distinctWords();
    const auto measurer = newMeasurer();
    const QFontMetricsF metrics[] = {QFontMetricsF(qtFontFor(measurer->bodyFont())),
                                     QFontMetricsF(qtFontFor(measurer->bodyBoldFont())),
                                     QFontMetricsF(qtFontFor(measurer->codeFont()))};
    std::vector<QString> strings;
    for (const auto& word : words) strings.push_back(QString::fromStdString(word.text));
    for (auto _ : state) {
        for (std::size_t i = 0; i < words.size(); ++i) {
            benchmark::DoNotOptimize(metrics[words[i].face].horizontalAdvance(strings[i]));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words.size()));
}
BENCHMARK(coldQtFontMetrics)->Unit(benchmark::kMillisecond);

// Every word and space of the band as layout measures them, after a first pass.
void warmLayoutCalls(benchmark::State& state) {
    const Band& band = mixedBand();
    const BufferMarkdownSource source(Utf8::bytesOf(band.text));
    struct Call {
        ByteRange range;
        EditorTextStyle style;
        EditorInlineRunStyle inlineStyle;
        bool space;
    };
    std::vector<Call> calls;
    std::size_t index = 0;
    for (const auto& line : band.lines) {
        for (const auto& word : wordsOf(band.text, line.range)) {
            // The short circuit advances index for body words only, so the 7th, 14th and later
            // multiples among them turn bold, and code words neither count nor change style.
            const auto inlineStyle = line.style == EditorTextStyle::body && ++index % 7 == 0 ? EditorInlineRunStyle::bold
                                                                                             : EditorInlineRunStyle{};
            calls.push_back({word, line.style, inlineStyle, false});
            // One space follows each word, including the last of a line. Its range stays empty
            // because the space branch of run reads just the style.
            calls.push_back({{}, line.style, {}, true});
        }
    }
    const auto measurer = newMeasurer();
    const auto run = [&] {
        int64_t total = 0;
        for (const auto& call : calls) {
            total += call.space ? measurer->spaceWidth(call.style)
                                : measurer->width(call.range, source, call.style, call.inlineStyle);
        }
        return total;
    };
    // This pass is neither timed nor included in the allocation count.
    benchmark::DoNotOptimize(run());
    uint64_t allocated = 0;
    for (auto _ : state) {
        const uint64_t before = allocations.load(std::memory_order_relaxed);
        benchmark::DoNotOptimize(run());
        allocated += allocations.load(std::memory_order_relaxed) - before;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * calls.size()));
    state.counters["calls"] = static_cast<double>(calls.size());
    // Averaged over all calls of all iterations: one allocation in a pass of 10,000 calls shows as
    // 0.0001, so small values still matter.
    state.counters["allocations_per_call"] =
        static_cast<double>(allocated) / static_cast<double>(state.iterations() * calls.size());
}
BENCHMARK(warmLayoutCalls)->Unit(benchmark::kMicrosecond);

// 60 lines of about 100 characters in the body and code faces.
struct DrawingLines {
    std::vector<std::string> texts;
    // Held by value, parallel to texts, because the measurer that supplied them is gone once the
    // initialiser returns.
    std::vector<VeltoFont> fonts;
};

const DrawingLines& drawingLines() {
    static const DrawingLines lines = [] {
        const auto measurer = newMeasurer();
        DrawingLines result;
        const char* samples[] = {
            "Shaped lines draw exactly the glyphs and positions that layout measured for each of its words.",
            "let value = compute(input) + 42; // returns -> result != nil && ok == true; done(value);",
            "Another paragraph line with commas, full stops and the occasional number 1234567890 too.",
        };
        for (int i = 0; i < 60; ++i) {
            result.texts.push_back(samples[i % 3]);
            result.fonts.push_back(i % 3 == 1 ? measurer->codeFont() : measurer->bodyFont());
        }
        return result;
    }();
    return lines;
}

void drawShapedLines(benchmark::State& state) {
    const auto& lines = drawingLines();
    QImage image(1400, 1000, QImage::Format_ARGB32_Premultiplied);
    // The attributed line and the VeltoTextLine are rebuilt for each draw, so their construction
    // is part of the measured time, as are the painter's start and end.
    const auto draw = [&] {
        QPainter painter(&image);
        for (std::size_t i = 0; i < lines.texts.size(); ++i) {
            VeltoTextAttributes attributes;
            attributes.font = lines.fonts[i];
            VeltoAttributedLine attributed;
            attributed.append(lines.texts[i], attributes);
            const VeltoTextLine line(attributed);
            // Lines stand 16 pixels apart; the last, i=59, lands at y=960 and stays inside the
            // 1000-pixel image.
            line.draw(painter, QPointF(20, 16 + 16.0 * static_cast<double>(i)));
        }
    };
    image.fill(Qt::white);
    draw();
    for (auto _ : state) draw();
}
BENCHMARK(drawShapedLines)->Unit(benchmark::kMillisecond);

// Strings and fonts are converted before the loop, so an iteration pays for the painter, setFont
// and drawText. Image size, format and positions match drawShapedLines.
void drawQtText(benchmark::State& state) {
    const auto& lines = drawingLines();
    std::vector<QString> strings;
    std::vector<QFont> fonts;
    for (std::size_t i = 0; i < lines.texts.size(); ++i) {
        strings.push_back(QString::fromStdString(lines.texts[i]));
        fonts.push_back(qtFontFor(lines.fonts[i]));
    }
    QImage image(1400, 1000, QImage::Format_ARGB32_Premultiplied);
    const auto draw = [&] {
        QPainter painter(&image);
        for (std::size_t i = 0; i < strings.size(); ++i) {
            painter.setFont(fonts[i]);
            painter.drawText(QPointF(20, 16 + 16.0 * static_cast<double>(i)), strings[i]);
        }
    };
    image.fill(Qt::white);
    draw();
    for (auto _ : state) draw();
}
BENCHMARK(drawQtText)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velto

// The BENCHMARK registrations run during static initialisation, so they are complete before this
// hands over the arguments.
int main(int argc, char** argv) { return velto::bench::runQtBenchmarks(argc, argv); }
