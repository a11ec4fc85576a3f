// The canvas's band pipeline: a band re-parse for a 1200 × 900 pt viewport in
// the middle of generated mixed documents of 1, 16 and 64 MiB (checkpoints
// planted nearby by an earlier band parse, the measurer warm), the same after
// an edit in the band (one typed byte, one pasted 4 KiB block, one deleted
// line), beside the layout engine alone on the same covered range; and a far
// seek to the middle of a 64 MiB document, pass by pass on a manual main queue.
// Median and p99 per iteration are reported as counters (milliseconds).

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchCanvas.hpp"
#include "bench/BenchDocuments.hpp"
#include "bench/BenchQt.hpp"
#include "desktop/canvas/CanvasImageArrivals.hpp"
#include "bench/BenchWidgets.hpp"
#include "desktop/canvas/CanvasScrollView.hpp"
#include "desktop/canvas/VeltoMacCanvasView.hpp"
#include "desktop/text/VeltoMacInlineText.hpp"
#include "editor/layout/EditorLayout.hpp"
#include "markdown/storage/PieceTableMarkdownSource.hpp"
#include "markdown/storage/VeltoPieceTable.hpp"
#include "platform/defaults/UserDefaults.hpp"
#include "platform/dispatch/ManualScheduler.hpp"

namespace velto {
namespace {

using Clock = std::chrono::steady_clock;

using bench::mixedDocument;

// One tight list: no line of it can hold a checkpoint, so a band inside it
// is entered from the last checkpoint before the list's slice end.
std::string tightList(std::size_t bytes) {
    std::string text;
    text.reserve(bytes + 64);
    for (std::size_t item = 0; text.size() < bytes; ++item) text += "- item " + std::to_string(item) + " of the list\n";
    return text;
}

// A canvas over a mixed document of `bytes` (a tight list with `tight`).
struct BenchCanvas : bench::CanvasHost {
    explicit BenchCanvas(std::size_t bytes, bool tight = false)
        : BenchCanvas(tight ? tightList(bytes) : mixedDocument(bytes)) {}
    explicit BenchCanvas(const std::string& text) : CanvasHost(text, "canvas") {}
};

using bench::reportPercentiles;

// Arguments: mebibytes, and 1 for a tight list.
BenchCanvas& canvasOf(std::size_t mebibytes, bool tight = false) {
    static auto& canvases = *new std::map<std::pair<std::size_t, bool>, std::unique_ptr<BenchCanvas>>(); // kept to exit, like drawingCanvas()
    auto& slot = canvases[{mebibytes, tight}];
    if (!slot) {
        slot = std::make_unique<BenchCanvas>(mebibytes << 20, tight);
        // A band in the middle, scrolled into view, then parsed again around
        // the viewport: checkpoints nearby, the measurer warm.
        auto& canvas = *slot->canvas;
        canvas.reparseAndLayout(slot->editPath->source()->byteCount() / 2);
        const auto& lines = canvas.layoutResultForTesting()->lines;
        const double top = lines[lines.size() / 4].y / 65536.0 + canvas.topMargin();
        canvas.withSettling([&] { slot->scrollView.scrollClipTo(QPointF(0, top)); });
        canvas.reparseAndLayout();
        canvas.reparseAndLayout();
    }
    return *slot;
}

void BM_ReparseBandInTheMiddle(benchmark::State& state) {
    bench::ensureWidgetApplication();
    auto& bench = canvasOf(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        bench.canvas->reparseBand(std::nullopt, bench.canvas->visibleTopAnchor());
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    const auto seek = bench.canvas->seekDiagnosticsForTesting();
    state.counters["covered_bytes"] = static_cast<double>(bench.canvas->coveredRange()->count());
    state.counters["resume_distance"] = static_cast<double>(seek.bandStart - seek.resumeOffset);
    state.counters["checkpoint_spacing"] = static_cast<double>(seek.checkpointSpacing);
    reportPercentiles(state, std::move(times));
}
BENCHMARK(BM_ReparseBandInTheMiddle)
    ->Args({1, 0})
    ->Args({16, 0})
    ->Args({64, 0})
    ->Args({16, 1})
    ->Unit(benchmark::kMillisecond)->MinTime(2);

// The band re-parse above after an edit in the band (see bench::BandEdit).
void BM_ReparseBandAfterEdit(benchmark::State& state) {
    bench::ensureWidgetApplication();
    auto& bench = canvasOf(static_cast<std::size_t>(state.range(0)));
    if (bench.editPath->selection().focus == 0) {
        // Inside the middle of the band on screen.
        const auto& lines = bench.canvas->layoutResultForTesting()->lines;
        bench.editPath->moveSelection(EditorSelection::caret(lines[lines.size() / 2].sourceRange.lowerBound + 1));
    }
    bench::reparseAfterEdits(state, bench, static_cast<bench::BandEdit>(state.range(1)));
}
BENCHMARK(BM_ReparseBandAfterEdit)
    ->ArgsProduct({{1, 16, 64}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)->Iterations(200);

// The layout engine alone on the covered range of the band above.
void BM_LayoutOfTheSameBand(benchmark::State& state) {
    bench::ensureWidgetApplication();
    auto& bench = canvasOf(static_cast<std::size_t>(state.range(0)));
    auto& canvas = *bench.canvas;
    const ByteRange covered = *canvas.coveredRange();
    const auto& rhythm = canvas.themeDefinition().rhythm;
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        const EditorLayout engine(canvas.measurer(), static_cast<int32_t>(canvas.columnWidth() * 65536), canvas.metrics(),
                                  static_cast<int32_t>(rhythm.indentStep * 65536), rhythm,
                                  EditorLayoutOverflowPolicy::preserve, canvas.tableColumns(), canvas.heights());
        auto result = engine.layout(*bench.editPath->source(), canvas.spans(), covered, &canvas.runTable());
        benchmark::DoNotOptimize(result);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    state.counters["covered_bytes"] = static_cast<double>(covered.count());
    reportPercentiles(state, std::move(times));
}
BENCHMARK(BM_LayoutOfTheSameBand)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->MinTime(2);

// A drag to the middle of a fresh canvas's 64 MiB document: every pass
// (the scroll's own slice, then each main-queue pass) timed until the band
// is laid out there.
void BM_SeekToTheMiddle(benchmark::State& state) {
    bench::ensureWidgetApplication();
    double passes = 0, worst = 0, total = 0;
    std::unique_ptr<BenchCanvas> fresh;
    for (auto _ : state) {
        state.PauseTiming();
        fresh.reset();
        fresh = std::make_unique<BenchCanvas>(64 << 20);
        auto& bench = *fresh;
        auto& canvas = *bench.canvas;
        state.ResumeTiming();
        std::vector<double> times;
        auto start = Clock::now();
        bench.scrollView.scrollClipTo(QPointF(0, canvas.frameHeight() / 2));
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        while (canvas.isSeeking()) {
            start = Clock::now();
            bench.scheduler->runDue();
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        passes = static_cast<double>(times.size());
        worst = *std::max_element(times.begin(), times.end());
        total = 0;
        for (double time : times) total += time;
    }
    state.counters["passes"] = passes;
    state.counters["worst_pass_ms"] = worst;
    state.counters["total_ms"] = total;
}
BENCHMARK(BM_SeekToTheMiddle)->Unit(benchmark::kMillisecond)->Iterations(3);

// One full drawing pass of the 1200 × 900 pt viewport into an image, the
// measurer warm, over a mixed document with task lists; beside it the same
// lines' visible text drawn with QPainter::drawText in the same faces.
// Kept for the life of the process, like the application: closing its widgets
// from the exit handlers reaches Qt state already torn down.
BenchCanvas& drawingCanvas() {
    static BenchCanvas* canvas = [] {
        std::string text = mixedDocument(64 << 10);
        std::string withTasks;
        for (std::size_t at = 0, block = 0; at < text.size(); ++block) {
            const std::size_t end = std::min(text.size(), text.find("\n\n", at) == std::string::npos
                                                              ? text.size()
                                                              : text.find("\n\n", at) + 2);
            withTasks.append(text, at, end - at);
            if (block % 7 == 3) withTasks += "- [ ] open task " + std::to_string(block) + "\n- [x] done task\n\n";
            at = end;
        }
        auto* bench = new BenchCanvas(withTasks);
        bench->canvas->reparseAndLayout();
        // One pass first, so glyph and face caches are warm.
        QImage image(1200, 900, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        bench->canvas->draw(painter, bench->canvas->visibleRect());
        return bench;
    }();
    return *canvas;
}

void BM_DrawViewport(benchmark::State& state) {
    bench::ensureWidgetApplication();
    auto& canvas = *drawingCanvas().canvas;
    QImage image(1200, 900, QImage::Format_ARGB32_Premultiplied);
    const QRectF dirty = canvas.visibleRect();
    std::vector<double> times;
    for (auto _ : state) {
        QPainter painter(&image);
        painter.translate(0, -dirty.top());
        const auto start = Clock::now();
        canvas.draw(painter, dirty);
        painter.end();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    state.counters["lines"] = static_cast<double>(canvas.layoutResultForTesting()->lines.size());
    reportPercentiles(state, std::move(times));
}
BENCHMARK(BM_DrawViewport)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_DrawViewportWithQtText(benchmark::State& state) {
    bench::ensureWidgetApplication();
    auto& canvas = *drawingCanvas().canvas;
    const QRectF dirty = canvas.visibleRect();
    const auto concealed = canvas.concealedRanges();
    const auto& source = *canvas.editPath()->source();
    struct Shown {
        QString text;
        QFont font;
        QPointF at;
    };
    std::vector<Shown> shown;
    for (const auto& line : canvas.layoutResultForTesting()->lines) {
        const double top = canvas.topMargin() + line.y / 65536.0;
        if (top > dirty.bottom() || top + line.height / 65536.0 < dirty.top()) continue;
        const std::string text = VeltoMacInlineText::renderedText(line.sourceRange, concealed, canvas.runTable(), source);
        shown.push_back({QString::fromStdString(text), bench::qtFontFor(canvas.measurer().font(line.style)),
                         QPointF(canvas.originX(line), top + line.height / 65536.0 - 4)});
    }
    QImage image(1200, 900, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times;
    for (auto _ : state) {
        QPainter painter(&image);
        painter.translate(0, -dirty.top());
        const auto start = Clock::now();
        painter.fillRect(dirty, Qt::black);
        painter.setPen(Qt::white);
        for (const Shown& line : shown) {
            painter.setFont(line.font);
            painter.drawText(line.at, line.text);
        }
        painter.end();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    state.counters["lines"] = static_cast<double>(shown.size());
    reportPercentiles(state, std::move(times));
}
BENCHMARK(BM_DrawViewportWithQtText)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
} // namespace velto

BENCHMARK_MAIN();
