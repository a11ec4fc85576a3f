// Keystrokes through the canvas: 1,000 characters typed one at a time into a
// paragraph in the middle of generated mixed documents of 1, 16 and 64 MiB
// through applyEditPlan (edit path and refresh), each followed by one drawing
// pass of the 1200 × 900 pt viewport into an image; beside it the refresh's
// band re-parse alone and the drawing pass alone on the same canvas. Also
// heading-slug navigation on 16 MiB, which scans the whole document twice.
// Median and p99 per keystroke are reported as counters (milliseconds).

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

#include "bench/BenchDocuments.hpp"
#include "desktop/canvas/CanvasImageArrivals.hpp"
#include "bench/BenchCanvas.hpp"
#include "bench/BenchWidgets.hpp"
#include "desktop/canvas/CanvasScrollView.hpp"
#include "desktop/canvas/VeltoMacCanvasView.hpp"
#include "editor/editing/EditorTypingCommands.hpp"
#include "markdown/storage/PieceTableMarkdownSource.hpp"
#include "markdown/storage/VeltoPieceTable.hpp"
#include "platform/defaults/UserDefaults.hpp"
#include "platform/dispatch/ManualScheduler.hpp"

namespace velto {
namespace {

using Clock = std::chrono::steady_clock;

// Headings, paragraphs with inline markup, lists, quotes and code.
std::string typingDocument(std::size_t bytes) {
    std::string text;
    text.reserve(bytes + 512);
    for (std::size_t block = 0; text.size() < bytes; ++block) {
        const std::string n = std::to_string(block);
        switch (block % 5) {
        case 0: text += "## Section " + n + "\n\n"; break;
        case 1: text += "Paragraph " + n + " has **strong** and *emphasised* words and `code`.\n\n"; break;
        case 2: text += "- first item " + n + "\n- second item\n\n"; break;
        case 3: text += "> A quoted line " + n + ".\n\n"; break;
        case 4: text += "```\nint value = " + n + ";\n```\n\n"; break;
        }
    }
    return text;
}

struct TypingCanvas : bench::CanvasHost {
    explicit TypingCanvas(std::size_t bytes) : TypingCanvas(typingDocument(bytes)) {}
    explicit TypingCanvas(const std::string& text) : CanvasHost(text, "caret") {
        // The caret inside a paragraph in the middle, brought into view.
        caret = text.find("Paragraph ", text.size() / 2) + 10;
        canvas->moveSelection(EditorSelection::caret(caret));
        canvas->selectionDidChange();
        canvas->finishSeekingForTesting();
        scheduler->runDue();
    }

    uint64_t caret = 0;
};

TypingCanvas& canvasOf(std::size_t mebibytes) {
    static std::map<std::size_t, std::unique_ptr<TypingCanvas>> canvases;
    auto& slot = canvases[mebibytes];
    if (!slot) slot = std::make_unique<TypingCanvas>(mebibytes << 20);
    return *slot;
}

using bench::reportPercentiles;

void drawViewport(VeltoMacCanvasView& canvas, QImage& image) {
    QPainter painter(&image);
    const QRectF dirty = canvas.visibleRect();
    painter.translate(0, -dirty.top());
    canvas.draw(painter, dirty);
}

// Arguments: mebibytes. One iteration is one keystroke and one drawing pass.
void BM_TypeAndDraw(benchmark::State& state) {
    bench::ensureWidgetApplication();
    auto& bench = canvasOf(static_cast<std::size_t>(state.range(0)));
    QImage image(1200, 900, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times;
    for (auto _ : state) {
        const uint64_t at = bench.editPath->selection().focus;
        const auto start = Clock::now();
        const bool applied = bench.canvas->applyEditPlan(EditorTypingCommands::literalReplacement(
            {at, at}, {'x'}, EditorSelection::caret(at + 1), UndoCoalescingClass::typing));
        drawViewport(*bench.canvas, image);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!applied) state.SkipWithError("refused");
    }
    reportPercentiles(state, std::move(times));
}
BENCHMARK(BM_TypeAndDraw)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(1000);

void BM_ReparseBandAlone(benchmark::State& state) {
    bench::ensureWidgetApplication();
    auto& bench = canvasOf(static_cast<std::size_t>(state.range(0)));
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        bench.canvas->reparseBand(std::nullopt, bench.canvas->visibleTopAnchor());
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    reportPercentiles(state, std::move(times));
}
BENCHMARK(BM_ReparseBandAlone)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_DrawAlone(benchmark::State& state) {
    bench::ensureWidgetApplication();
    auto& bench = canvasOf(static_cast<std::size_t>(state.range(0)));
    QImage image(1200, 900, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        drawViewport(*bench.canvas, image);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    reportPercentiles(state, std::move(times));
}
BENCHMARK(BM_DrawAlone)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(200);

// Whole-document by design: the outline and the slugs of 16 MiB.
void BM_NavigateToHeadingSlug(benchmark::State& state) {
    bench::ensureWidgetApplication();
    auto& bench = canvasOf(16);
    for (auto _ : state) {
        bench.canvas->navigateToHeadingSlug("section-5");
        bench.canvas->finishSeekingForTesting();
    }
}
BENCHMARK(BM_NavigateToHeadingSlug)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace velto

BENCHMARK_MAIN();
