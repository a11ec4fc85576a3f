// One screen of a mixed document, 60 display lines with code chips, links,
// emphasis, footnote chips, two inline formulas and emoji, with the
// measurer's caches warm. A frame builds each line's attributed line and
// source projection, shapes it and draws it with its decorations into a
// 1,400 × 1,000 image; beside it Qt draws the lines' plain strings with
// drawText, and the same frame runs with the inline-math cache off.

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchQt.hpp"
#include "desktop/text/VeltoMacInlineText.hpp"
#include "editor/presentation/EditorConcealment.hpp"
#include "editor/presentation/EditorFeatureBindings.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"
#include "markdown/indexes/FootnoteScanner.hpp"
#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"
#include "markdown/syntax/ParseContext.hpp"

namespace velto {
namespace {

// With the 16-unit spacing below, baselines run from 16 to 60 × 16 = 960, so the whole screen fits
// in the 1,000-pixel-high image. More lines or wider spacing would push text out of the image,
// where it is clipped and no longer costs the same.
constexpr int lineCount = 60;
constexpr double lineSpacing = 16;

std::string screenText() {
    const char* lines[] = {
        "The **quick** brown fox runs `grep -n` over the [manual](https://example.com/manual) 🙂 twice[^1].",
        "Emphasis in *italic* and ~~struck~~ words, then `std::vector<int>` beside a [link](https://example.com).",
        "Plain prose keeps going with ==highlighted== parts, 👍🏽 approval and a note[^2] at the end.",
        "A line of `code`, `more code` and **bold *nested* text** with one [reference](https://example.com/r).",
    };
    std::string text;
    for (int i = 0; i < lineCount; ++i) {
        if (i == 12) text += "Energy follows $E = m c^2$ and the sum of $a_i$ terms, line " + std::to_string(i);
        else if (i == 41) text += "Scripts like $x^{2} + y_j$ stay inline beside `chips`, line " + std::to_string(i);
        else text += std::string(lines[i % 4]) + " Line " + std::to_string(i);
        text += "\n\n";
    }
    // The definitions let `[^1]` and `[^2]` resolve in the footnote catalog. They come after the
    // 60 paragraphs, so they are parsed but never become display lines.
    text += "[^1]: The first note.\n\n[^2]: The second note.\n";
    return text;
}

// The parsed screen: its lines and everything a line is built from.
struct Screen {
    BufferMarkdownSource source;
    ParsedWindow parsed;
    FootnoteCatalog footnotes;
    EditorInlineRunTable runTable;
    std::vector<ByteRange> concealed;
    SyntaxHighlightColorTable codeColors;
    std::vector<EditorDisplayLine> lines;
    VeltoThemeDefinition theme = VeltoThemeCatalog::definition(VeltoThemeName::veltoLight);
    std::unique_ptr<VeltoMacTextMeasurer> measurer;

    static const ContainerEngine& engine() {
        static const ContainerEngine engine(FeatureRegistry::registeredFeatures());
        return engine;
    }

    Screen()
        : source([] {
              const std::string text = screenText();
              return std::vector<uint8_t>(text.begin(), text.end());
          }()),
          parsed(engine().parse(source, {0, source.byteCount()}, ParseContext::documentStart())),
          footnotes(FootnoteScanner().catalog(source, engine())),
          runTable(parsed.spans, &source, &footnotes, nullptr, parsed.scannedRange),
          concealed(EditorConcealment::concealedRanges(
                        parsed.spans, std::nullopt,
                        EditorFeatureBindings::concealedRoles(FeatureRegistry::registeredFeatures()))
                        .concealed),
          codeColors(parsed.spans, source) {
        // A second call yields the same bytes as the one that filled `source`, so offsets found in
        // this copy are valid there too.
        const std::string text = screenText();
        uint64_t start = 0;
        for (int i = 0; i < lineCount; ++i) {
            // The range stops before the newline, and the next line starts two bytes on, past the
            // blank line. A first paragraph of 100 bytes gives {0, 100} and the next start is 102.
            const uint64_t end = text.find('\n', start);
            EditorDisplayLine line;
            line.sourceRange = line.blockRange = {start, end};
            // 1,360 is the 1,400-pixel image width less the 20-pixel left offset on both sides,
            // scaled by 65,536. The product, 89,128,960, still fits a 32-bit int.
            line.width = 1360 * 65536;
            lines.push_back(line);
            start = end + 2;
        }
        const StyleMetricsID metrics(VeltoThemeName::veltoLight, theme.appearance, theme.typography.canvasBodySize,
                                     1.0, 1, theme.typography.canvasMonoSize);
        measurer = std::make_unique<VeltoMacTextMeasurer>(theme, metrics, std::nullopt,
                                                          VeltoRemoteImageAuthorization::withheld);
    }

    // Dereferences `measurer`, so it may be called only once the constructor has finished.
    VeltoMacInlineText::LineArguments arguments(const EditorDisplayLine& line) const {
        return {line, concealed, runTable, source, theme, *measurer, theme.text, codeColors};
    }
};

// Built on the first call and then shared by every benchmark here, so caches and settings changed
// by one carry over to the next.
Screen& screen() {
    static Screen screen;
    return screen;
}

// Runs the whole pipeline anew for each line; only what the measurer caches survives between
// frames. The image is not cleared here: callers fill it once, which keeps clearing out of the
// frame time.
void drawFrame(const Screen& screen, QImage& image) {
    QPainter painter(&image);
    VeltoQPainterTextPainter target(painter);
    for (std::size_t i = 0; i < screen.lines.size(); ++i) {
        const auto arguments = screen.arguments(screen.lines[i]);
        VeltoAttributedLine attributed = VeltoMacInlineText::attributedLine(arguments);
        const VeltoMacSourceProjection projection = VeltoMacInlineText::sourceProjection(arguments);
        // Drawing does not use the projection, so this keeps the compiler from dropping the work
        // of building it.
        benchmark::DoNotOptimize(projection.units.data());
        const VeltoTextLine line(std::move(attributed));
        // Without the save and restore the translations would add up: the second line would land
        // at 16 + 32 = 48 instead of 32.
        painter.save();
        painter.translate(20, lineSpacing * static_cast<double>(i + 1));
        // Backgrounds go first so that the glyphs drawn next lie on top of them.
        VeltoMacInlineText::drawCodeChipBackgrounds(line, target, screen.theme, false, {});
        line.draw(target, {0, 0});
        VeltoMacInlineText::drawInlineImages(line, target, {});
        painter.restore();
    }
}

void frame(benchmark::State& state, bool mathCache) {
    Screen& shown = screen();
    shown.measurer->inlineMathCache().setEnabled(mathCache);
    QImage image(1400, 1000, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    drawFrame(shown, image); // warms the measurer's caches
    for (auto _ : state) drawFrame(shown, image);
    // The screen is shared, so the cache is switched back on for whichever benchmark runs next.
    shown.measurer->inlineMathCache().setEnabled(true);
    state.counters["lines"] = static_cast<double>(shown.lines.size());
}

void inlineTextFrame(benchmark::State& state) { frame(state, true); }
BENCHMARK(inlineTextFrame)->Unit(benchmark::kMillisecond);

void inlineTextFrameWithoutMathCache(benchmark::State& state) { frame(state, false); }
BENCHMARK(inlineTextFrameWithoutMathCache)->Unit(benchmark::kMillisecond);

// Baseline: Qt's drawText of the same strings in the body face.
void drawTextOfPlainStrings(benchmark::State& state) {
    // The strings are extracted before timing starts, so the baseline pays for Qt's shaping and
    // drawing but not for building projections.
    const Screen& shown = screen();
    std::vector<QString> strings;
    for (const auto& line : shown.lines) {
        const auto projection = VeltoMacInlineText::sourceProjection(shown.arguments(line));
        strings.push_back(QString::fromStdU16String(projection.string));
    }
    // Taken from the measurer's body font, so both sides of the comparison draw at the same face
    // and size.
    const QFont font = bench::qtFontFor(shown.measurer->bodyFont());
    QImage image(1400, 1000, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    const auto draw = [&] {
        QPainter painter(&image);
        painter.setFont(font);
        for (std::size_t i = 0; i < strings.size(); ++i) {
            painter.drawText(QPointF(20, lineSpacing * static_cast<double>(i + 1)), strings[i]);
        }
    };
    // One untimed pass fills Qt's font and glyph caches, matching the warm-up in `frame`.
    draw();
    for (auto _ : state) draw();
}
BENCHMARK(drawTextOfPlainStrings)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velto

int main(int argc, char** argv) { return velto::bench::runQtBenchmarks(argc, argv); }
