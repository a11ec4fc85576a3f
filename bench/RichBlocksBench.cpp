// Rich blocks: the recognition and cached renders a band layout asks for,
// and warm canvas drawing, each beside a baseline measured in the same run.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "BenchQt.hpp"
#include "desktop/rich/mermaid/MermaidFlowLayout.hpp"
#include "desktop/rich/mermaid/MermaidFlowchartDrawing.hpp"
#include "desktop/rich/mermaid/MermaidRenderer.hpp"
#include "markdown/mermaid/MermaidParser.hpp"
#include "desktop/text/VeltoMacRichBlocks.hpp"
#include "desktop/text/VeltoTextFrame.hpp"
#include "desktop/theme/VeltoColor.hpp"
#include "markdown/base/Hash.hpp"
#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"
#include "markdown/syntax/ParseContext.hpp"

namespace velto {
namespace {

// Measures how rich blocks (formulas, Mermaid diagrams, pictures) are recognised, rendered and
// drawn, most rows beside a barer version of the same work. One lazily built Band holds the parsed
// sample document and the block renderer, and the single formula, diagram and picture are rendered
// through that same renderer. The drawing rows paint such a prepared block onto a 2x image, while
// the baselines take sizes, lines or bitmaps from it and paint with less around them. Fixtures are
// function-local statics, so the first row that asks for one builds it, before its timed loop
// starts.
constexpr auto withheld = VeltoRemoteImageAuthorization::withheld;

const VeltoTheme& theme() {
    static const VeltoTheme value = VeltoTheme::named(VeltoThemeName::veltoLight, 1, false);
    return value;
}

// Every picture ready at 1200 x 900 pixels (600 x 450 points).
struct ReadyPictures final : VeltoMacImageCache {
    // Built once per cache object and handed out by pointer, so neither decoding nor allocating a
    // bitmap enters a timed loop.
    std::shared_ptr<const VeltoImage> picture = [] {
        QImage image(1200, 900, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(40, 120, 200));
        image.setDevicePixelRatio(2);
        return VeltoImage::bitmap(image);
    }();
    VeltoImageCacheAnswer image(std::string_view, const std::optional<std::string>&, double,
                                VeltoRemoteImageAuthorization) override {
        // The arguments are ignored: "one.png", "two.png" and "big.png" all get the same picture,
        // and it is ready even though the callers pass the withheld authorization.
        return VeltoImageCacheAnswer::readyImage(picture);
    }
};

struct PictureBlocks final : VeltoMacRichBlocks {
    // Mutable because imageCache() is const but has to hand out a non-const reference.
    mutable ReadyPictures pictures;
    VeltoMacImageCache& imageCache() const override { return pictures; }
};

// Links node i to node i + perLayer, which gives perLayer chains side by side and nodes - perLayer
// edges. flowchart(60, 6) has 54 edges in 6 chains of 10 nodes; flowchart(200, 15) has 185 edges.
// With perLayer at or above nodes there are no edges. The text ends in a line feed, which the
// closing fence in Band relies on to start its own line.
std::string flowchart(int nodes, int perLayer) {
    std::string source = "flowchart TD\n";
    for (int i = 0; i < nodes; ++i) source += "n" + std::to_string(i) + "[Node " + std::to_string(i) + "]\n";
    for (int i = 0; i + perLayer < nodes; ++i)
        source += "n" + std::to_string(i) + " --> n" + std::to_string(i + perLayer) + "\n";
    return source;
}

// 16 formulas of about 80 bytes, two diagrams of 2 to 4 KiB and two pictures.
struct Band {
    // Kept beside the source because the hashing baseline reads block bytes from it; both hold the
    // same bytes, so span ranges are valid offsets into either.
    std::string text;
    // A pointer because the source can be made only once the constructor body has put the whole
    // text together.
    std::unique_ptr<BufferMarkdownSource> source;
    ParsedWindow parsed;
    std::vector<SyntaxSpan> blocks;
    PictureBlocks rich;

    Band() {
        for (int i = 0; i < 16; ++i)
            text += "$$\n\\sum_{k=1}^{" + std::to_string(i + 2) + "} \\frac{x_k^2 + y_k}{\\sqrt{k + " +
                    std::to_string(i) + "}} = \\alpha_{" + std::to_string(i) + "}\n$$\n\n";
        text += "```mermaid\n" + flowchart(60, 6) + "```\n\n```mermaid\n" + flowchart(110, 10) + "```\n\n";
        text += "![first](one.png)\n\n![second](two.png)\n";
        source = std::make_unique<BufferMarkdownSource>(std::vector<uint8_t>(text.begin(), text.end()));
        static const ContainerEngine engine(FeatureRegistry::registeredFeatures());
        // The window spans the whole document, so no block is cut off at its end.
        parsed = engine.parse(*source, {0, source->byteCount()}, ParseContext::documentStart());
        for (const SyntaxSpan& span : parsed.spans) {
            const auto category = span.kind.category();
            // Keeps role-free spans of the three categories that can hold a rich block here.
            // Paragraphs are among them because a picture alone on its line is parsed as a
            // paragraph.
            if (span.role || (category != MarkdownKindCategory::mathBlock &&
                              category != MarkdownKindCategory::fencedCodeBlock &&
                              category != MarkdownKindCategory::paragraph))
                continue;
            // detectKind has the last word, so blocks holds just the spans it recognised.
            // bandLayoutAsks depends on this when it dereferences the answer without a test.
            if (rich.detectKind(span, parsed.spans, *source, std::nullopt)) blocks.push_back(span);
        }
    }
};

Band& band() {
    static Band value;
    return value;
}

void bandLayoutAsks(benchmark::State& state) {
    Band& b = band();
    // 16 formulas, 2 diagrams and 2 pictures make 20. Another count means recognition has changed
    // and the timing would cover different work; after the error the timed loop runs no
    // iterations.
    if (b.blocks.size() != 20) state.SkipWithError("the band does not hold 20 rich blocks");
    // An untimed round that renders each block once, so the timed loop meets whatever the renderer
    // caches. Width, theme and authorization must stay equal to those below, or the loop could ask
    // for renders this round did not make.
    for (const SyntaxSpan& block : b.blocks)
        b.rich.render(*b.rich.detectKind(block, b.parsed.spans, *b.source, std::nullopt), 760, theme(), withheld);
    for (auto _ : state) {
        for (const SyntaxSpan& block : b.blocks) {
            // Recognition is repeated inside the timing on purpose: its cost is part of the row,
            // not just the cached render.
            const auto kind = b.rich.detectKind(block, b.parsed.spans, *b.source, std::nullopt);
            benchmark::DoNotOptimize(b.rich.render(*kind, 760, theme(), withheld).contentHeight);
        }
    }
}
BENCHMARK(bandLayoutAsks)->Unit(benchmark::kMicrosecond);

// Hashing the blocks' bytes and one walk over their spans.
void bandHashAndWalkBaseline(benchmark::State& state) {
    Band& b = band();
    for (auto _ : state) {
        for (const SyntaxSpan& block : b.blocks) {
            const std::string_view bytes(b.text.data() + block.range.lowerBound,
                                         block.range.upperBound - block.range.lowerBound);
            std::size_t walked = 0;
            // Tests all spans of the band for each block, not just those inside it, so the cost
            // grows with blocks times spans. A span counts when both its ends lie within the
            // block's range.
            for (const SyntaxSpan& span : b.parsed.spans)
                if (span.range.lowerBound >= block.range.lowerBound && span.range.upperBound <= block.range.upperBound)
                    walked += static_cast<std::size_t>(span.kind.category());
            // The sum of the walk goes into the hash and the hash is kept, so the compiler can
            // drop neither.
            benchmark::DoNotOptimize(hashValues(bytes, walked));
        }
    }
}
BENCHMARK(bandHashAndWalkBaseline)->Unit(benchmark::kMicrosecond);

// Takes a size in points and allocates twice as many pixels each way: 600 x 450 points become 1200
// x 900 pixels. With the ratio set to 2, painters on the image keep working in points.
QImage target(QSizeF points) {
    QImage image((points * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::white);
    return image;
}

struct Drawn {
    VeltoMacRichBlocks::Rendered rendered;
    QRectF rect;
};

Drawn drawn(const VeltoMacRichBlocks::Kind& kind, double width) {
    auto rendered = band().rich.render(kind, width, theme(), withheld);
    // rendered is copied, not moved: the braces are evaluated left to right, so after a move
    // blockHeight() would read a moved-from object.
    return {rendered, QRectF(0, 0, width, rendered.blockHeight())};
}

const VeltoMacTextMeasurer& measurer() {
    static const auto value = bench::newMeasurer();
    return *value;
}

// Image and definition are made once, so each iteration paints over the result of the one before.
// Starting and ending the painter is part of the measured time, as it is in the baselines for
// these rows.
void drawBlock(benchmark::State& state, const Drawn& block) {
    QImage image = target(block.rect.size());
    const auto definition = bench::benchDefinition();
    for (auto _ : state) {
        QPainter painter(&image);
        VeltoMacRichBlocks::drawCanvasBlock(block.rendered, definition, measurer(), painter, block.rect);
    }
}

const Drawn& formula() {
    // The kind is written out by hand, so detectKind plays no part; the formula stands without its
    // $$ fences.
    static const Drawn value = drawn(
        {VeltoMacRichBlocks::Kind::Case::math, "\\sum_{k=1}^{n} \\frac{x_k^2 + y_k}{\\sqrt{k}} = \\alpha", {}, {}, {}},
        760);
    return value;
}
// Shared by the rendered diagram, the first-draw row and the routine baseline, so that all three
// draw the same 200 nodes and 185 edges.
const std::string& diagramSource() {
    static const std::string source = flowchart(200, 15);
    return source;
}
const Drawn& diagram() {
    static const Drawn value = drawn({VeltoMacRichBlocks::Kind::Case::mermaid, diagramSource(), {}, {}, {}}, 760);
    return value;
}
const Drawn& picture() {
    // The address is just a label, as ReadyPictures answers any; 600 is the picture's width in
    // points, 1200 pixels at ratio 2.
    static const Drawn value = drawn({VeltoMacRichBlocks::Kind::Case::image, "big.png", {}, {}, {}}, 600);
    return value;
}

void drawFormula(benchmark::State& state) { drawBlock(state, formula()); }
// UseRealTime makes wall-clock time, not the thread's CPU time, decide the iteration count.
BENCHMARK(drawFormula)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The formula's lines where the panel puts them.
void drawFormulaLines(QPainter& painter, const Drawn& block) {
    const VeltoRhythm& rhythm = block.rendered.rhythm;
    const QPointF origin = block.rect.topLeft() + QPointF(rhythm.panelAccentBarWidth + rhythm.panelPadding,
                                                          rhythm.panelPadding);
    VeltoQPainterTextPainter text(painter);
    // Needs a block rendered from a formula, since mathFrame is dereferenced without a test.
    for (const auto& line : block.rendered.mathFrame->lines())
        line.line.draw(text, origin + QPointF(0, line.ascent), false);
}

void drawFormulaLinesBaseline(benchmark::State& state) {
    const Drawn& block = formula();
    QImage image = target(block.rect.size());
    for (auto _ : state) {
        QPainter painter(&image);
        drawFormulaLines(painter, block);
    }
}
BENCHMARK(drawFormulaLinesBaseline)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The least any panel costs: one plain fill of the block under the lines.
void drawFormulaLinesOnPlainFillBaseline(benchmark::State& state) {
    const Drawn& block = formula();
    QImage image = target(block.rect.size());
    // The colour is looked up before the loop, leaving one fillRect as the sole difference from
    // drawFormulaLinesBaseline.
    const QColor surface = VeltoColors::qColor(VeltoColors::color(bench::benchDefinition().surface));
    for (auto _ : state) {
        QPainter painter(&image);
        painter.fillRect(block.rect, surface);
        drawFormulaLines(painter, block);
    }
}
BENCHMARK(drawFormulaLinesOnPlainFillBaseline)->Unit(benchmark::kMicrosecond)->UseRealTime();

void drawDiagram(benchmark::State& state) { drawBlock(state, diagram()); }
BENCHMARK(drawDiagram)->Unit(benchmark::kMicrosecond)->UseRealTime();

void drawDiagramBaseline(benchmark::State& state) {
    const Drawn& block = diagram();
    QImage image = target(block.rect.size());
    const QSizeF size = block.rendered.image->size();
    // The raster has two pixels per point like the target, so drawing it hardly needs scaling. Its
    // fill has alpha 120 of 255, which makes each pixel a blend instead of a plain copy.
    QImage raster((size * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
    raster.setDevicePixelRatio(2);
    raster.fill(QColor(200, 200, 220, 120));
    const QRectF place(block.rect.left() + 18, block.rect.top() + 38, size.width(), size.height());
    for (auto _ : state) {
        QPainter painter(&image);
        painter.drawImage(place, raster);
    }
}
BENCHMARK(drawDiagramBaseline)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The first draw of a diagram: a new image of it (the renderer's cache
// emptied), drawn once onto the 2x target; only the draw is timed.
void drawDiagramFirst(benchmark::State& state) {
    const Drawn& block = diagram();
    const auto definition = bench::benchDefinition();
    // The panel's padding is taken off on both sides, the same width the routine baseline lays its
    // chart out for.
    const double maximumWidth = block.rect.width() - 2 * block.rendered.rhythm.panelPadding;
    for (auto _ : state) {
        MermaidRenderer::clearMemoryCache();
        // A copy, so that swapping in a new image leaves the shared diagram() as other rows expect
        // it.
        Drawn fresh = block;
        fresh.rendered.image = MermaidRenderer::render(diagramSource(), theme(), maximumWidth,
                                                       MarkdownLimits::standard(), MermaidRenderLimits::screen(), {})
                                   .image;
        QImage image = target(block.rect.size());
        const auto start = std::chrono::steady_clock::now();
        {
            // The inner braces end the painter before the clock is read, so work finished by its
            // destructor is counted too.
            QPainter painter(&image);
            VeltoMacRichBlocks::drawCanvasBlock(fresh.rendered, definition, measurer(), painter, fresh.rect);
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(drawDiagramFirst)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The diagram's drawing routine alone, straight onto a new 2x target where
// the panel puts it: the least a first draw can cost.
void drawDiagramRoutineBaseline(benchmark::State& state) {
    const Drawn& block = diagram();
    const VeltoRhythm& rhythm = block.rendered.rhythm;
    const auto limits = MermaidRenderLimits::screen();
    // Parsing and layout happen once, ahead of the loop. parsed has to outlive the loop, because
    // chart points into its diagram.
    const auto parsed = MermaidParser::parse(diagramSource(), MarkdownLimits::standard(), limits.scratchByteLimit,
                                             limits.timeLimit, {});
    const auto* chart = parsed.diagram->asFlowchart();
    RichContentWorkGuard work(0, limits.scratchByteLimit, limits.timeLimit, {});
    const auto layout = MermaidRenderer::flowchartLayout(chart->direction, chart->nodes, chart->edges, limits, work,
                                                         block.rect.width() - 2 * rhythm.panelPadding);
    const QPointF origin(rhythm.panelPadding, rhythm.panelLabelHeight + rhythm.panelPadding);
    for (auto _ : state) {
        // A new target for each iteration, as in drawDiagramFirst, made before the clock starts so
        // that allocating and filling it stay out of the result.
        QImage image = target(block.rect.size());
        const auto start = std::chrono::steady_clock::now();
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            // Moves the origin past the padding and the panel's label, so the chart can be drawn
            // from (0, 0) at its own size.
            painter.translate(origin);
            VeltoQPainterTextPainter text(painter);
            MermaidRenderer::drawFlowchart(painter, text, {}, theme(), *layout, chart->nodes, chart->edges,
                                           chart->direction, QRectF(QPointF(0, 0), layout->size));
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(drawDiagramRoutineBaseline)->UseManualTime()->Unit(benchmark::kMicrosecond);

void drawPicture(benchmark::State& state) { drawBlock(state, picture()); }
BENCHMARK(drawPicture)->Unit(benchmark::kMicrosecond)->UseRealTime();

void drawPictureBaseline(benchmark::State& state) {
    const Drawn& block = picture();
    QImage image = target(block.rect.size());
    // A reference into the static picture(), which lives until the program ends, so no bitmap is
    // copied.
    const QImage& bitmap = block.rendered.image->bitmapImage();
    const QRectF place(QPointF(0, 0), block.rendered.image->size());
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(place, bitmap);
    }
}
BENCHMARK(drawPictureBaseline)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
} // namespace velto

int main(int argc, char** argv) { return velto::bench::runQtBenchmarks(argc, argv); }
