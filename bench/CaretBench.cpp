// Keystrokes through the canvas: 1,000 characters typed one at a time into
// generated documents of 1, 16 and 64 MiB (mixed blocks; at 16 MiB also one
// tight list and long paragraphs), in the middle, through applyEditPlan (edit
// path and refresh), each followed by the paint the keystroke asked of its
// shown 1200 × 900 pt window (what the canvas and its overlays invalidated,
// painted by Qt into the window's backing store) and by one main-queue turn
// of each piece of work the refresh queued (a checkpoint reconcile, a footnote-discovery slice when
// one is pending), as a user pays it between keystrokes. Each document has
// been open long enough for footnote discovery to have finished. Beside it on the same
// canvas: the refresh's band re-parse alone, the band re-parse after an edit
// (one typed byte, one pasted 4 KiB block, one deleted line), and the drawing
// pass of the whole viewport alone, into an image. Also heading-slug navigation on 16 MiB, which scans the whole
// document twice. Median and p99 per keystroke are reported as counters
// (milliseconds).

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

// One tight list: no blank line, so no line of it is a restart point.
std::string tightListDocument(std::size_t bytes) {
    std::string text;
    text.reserve(bytes + 64);
    for (std::size_t item = 0; text.size() < bytes; ++item) text += "- item " + std::to_string(item) + "\n";
    return text;
}

// Paragraphs of about 3 KiB on one line each, with some markup.
std::string longParagraphDocument(std::size_t bytes) {
    std::string text;
    text.reserve(bytes + 4096);
    for (std::size_t block = 0; text.size() < bytes; ++block) {
        text += "Paragraph " + std::to_string(block);
        for (int sentence = 0; sentence < 40; ++sentence)
            text += " runs on with *some* words, a `code` span and plain text again.";
        text += "\n\n";
    }
    return text;
}

enum class Kind { mixed = 0, tightList = 1, longParagraphs = 2 };

std::string documentOf(Kind kind, std::size_t bytes) {
    switch (kind) {
    case Kind::tightList: return tightListDocument(bytes);
    case Kind::longParagraphs: return longParagraphDocument(bytes);
    case Kind::mixed: break;
    }
    return typingDocument(bytes);
}

// Where typing goes: inside a paragraph or item in the middle.
uint64_t caretIn(Kind kind, const std::string& text) {
    switch (kind) {
    case Kind::tightList: return text.find("- item ", text.size() / 2) + 7;
    case Kind::longParagraphs: return text.find(" with ", text.size() / 2) + 1;
    case Kind::mixed: break;
    }
    return text.find("Paragraph ", text.size() / 2) + 10;
}

struct TypingCanvas : bench::CanvasHost {
    TypingCanvas(Kind kind, const std::string& text) : CanvasHost(text, "caret") {
        // Open a while: footnote discovery has been through the document.
        canvas->finishFootnoteDiscoveryForTesting();
        // The caret in the middle, brought into view.
        caret = caretIn(kind, text);
        canvas->moveSelection(EditorSelection::caret(caret));
        canvas->selectionDidChange();
        canvas->finishSeekingForTesting();
        scheduler->runDue();
        // Shown and exposed, so that Qt paints what each keystroke invalidates.
        scrollView.show();
        QCoreApplication::processEvents();
        paintPending();
    }

    // Paints the window's pending updates now, as the next frame would.
    static void paintPending() { QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest); }

    uint64_t caret = 0;
};

// Arguments: mebibytes and the kind of document.
TypingCanvas& canvasOf(const benchmark::State& state) {
    static auto& canvases = *new std::map<std::pair<int64_t, int64_t>, std::unique_ptr<TypingCanvas>>();
    auto& slot = canvases[{state.range(0), state.range(1)}];
    const auto kind = static_cast<Kind>(state.range(1));
    if (!slot) slot = std::make_unique<TypingCanvas>(kind, documentOf(kind, static_cast<std::size_t>(state.range(0)) << 20));
    return *slot;
}

void documentArguments(benchmark::internal::Benchmark* row) {
    row->Args({1, 0})->Args({16, 0})->Args({64, 0})->Args({16, 1})->Args({16, 2});
}

using bench::reportPercentiles;

void drawViewport(VeltoMacCanvasView& canvas, QImage& image) {
    QPainter painter(&image);
    const QRectF dirty = canvas.visibleRect();
    painter.translate(0, -dirty.top());
    canvas.draw(painter, dirty);
}

// One iteration is one keystroke, the paint it asked for and the queued work.
void BM_TypeAndDraw(benchmark::State& state) {
    bench::ensureWidgetApplication();
    auto& bench = canvasOf(state);
    // Updates other rows left pending are not this row's.
    TypingCanvas::paintPending();
    bench.canvas->takePaintedRegionForTesting();
    std::vector<double> times;
    double paintedRows = 0;
    for (auto _ : state) {
        const uint64_t at = bench.editPath->selection().focus;
        const auto start = Clock::now();
        const bool applied = bench.canvas->applyEditPlan(EditorTypingCommands::literalReplacement(
            {at, at}, {'x'}, EditorSelection::caret(at + 1), UndoCoalescingClass::typing));
        TypingCanvas::paintPending();
        // One main-queue turn of each piece of work the refresh queued.
        bench.canvas->reconcileCheckpoints();
        if (bench.canvas->footnoteDiscoveryPendingForTesting()) bench.canvas->footnoteDiscoveryDidFire();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!applied) state.SkipWithError("refused");
        for (const QRect& piece : bench.canvas->takePaintedRegionForTesting())
            paintedRows += static_cast<double>(piece.width()) * piece.height() / bench.canvas->width();
    }
    // The canvas area painted per keystroke, in rows of its width (of 900).
    state.counters["painted_rows"] = paintedRows / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    reportPercentiles(state, std::move(times));
}
BENCHMARK(BM_TypeAndDraw)->Apply(documentArguments)->Unit(benchmark::kMillisecond)->Iterations(1000);

void BM_ReparseBandAlone(benchmark::State& state) {
    bench::ensureWidgetApplication();
    auto& bench = canvasOf(state);
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        bench.canvas->reparseBand(std::nullopt, bench.canvas->visibleTopAnchor());
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    reportPercentiles(state, std::move(times));
}
BENCHMARK(BM_ReparseBandAlone)->Apply(documentArguments)->Unit(benchmark::kMillisecond)->Iterations(200);

// Arguments: mebibytes, kind, and the edit (bench::BandEdit).
void BM_ReparseBandAfterEdit(benchmark::State& state) {
    bench::ensureWidgetApplication();
    auto& bench = canvasOf(state);
    bench::reparseAfterEdits(state, bench, static_cast<bench::BandEdit>(state.range(2)));
}
BENCHMARK(BM_ReparseBandAfterEdit)
    ->Args({1, 0, 0})->Args({16, 0, 0})->Args({64, 0, 0})
    ->Args({1, 0, 1})->Args({16, 0, 1})->Args({64, 0, 1})
    ->Args({1, 0, 2})->Args({16, 0, 2})->Args({64, 0, 2})
    ->Args({16, 1, 0})->Args({16, 2, 0})
    ->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_DrawAlone(benchmark::State& state) {
    bench::ensureWidgetApplication();
    auto& bench = canvasOf(state);
    QImage image(1200, 900, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        drawViewport(*bench.canvas, image);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    reportPercentiles(state, std::move(times));
}
BENCHMARK(BM_DrawAlone)->Apply(documentArguments)->Unit(benchmark::kMillisecond)->Iterations(200);

// Whole-document by design: the outline and the slugs of 16 MiB.
void BM_NavigateToHeadingSlug(benchmark::State& state) {
    bench::ensureWidgetApplication();
    auto& bench = canvasOf(state);
    for (auto _ : state) {
        bench.canvas->navigateToHeadingSlug("section-5");
        bench.canvas->finishSeekingForTesting();
    }
}
BENCHMARK(BM_NavigateToHeadingSlug)->Args({16, 0})->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace velto

BENCHMARK_MAIN();
