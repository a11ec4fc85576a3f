// A document window over a short document that ends in three 6000 × 4000
// JPEGs in view: opening it and typing at its end with the pictures loaded
// while laying out (the first row, the baseline) beside loaded later on the
// work queue; the same over a document whose view holds eight formulas and
// two flowcharts, rendered while laying out beside rendered later. Per row:
// the open with its first frame, each key with its frame (p50, p99, max), a
// frame once everything is shown, and, made later, the arrivals with their
// frame once made; the open's and the slowest key's main-thread processor
// time beside them.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "bench/BenchCanvas.hpp"
#include "bench/BenchMain.hpp"
#include "bench/BenchPhotos.hpp"
#include "bench/BenchWidgets.hpp"
#include "desktop/rich/MathTypesetter.hpp"
#include "desktop/rich/mermaid/MermaidRenderer.hpp"
#include "desktop/text/VeltoMacRichBlocks.hpp"
#include "platform/dispatch/GlobalQueues.hpp"

namespace velto {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int keys = 20;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The main thread's processor time, which a loaded machine does not stretch.
double threadMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// <folder>/doc.md: a few paragraphs, then photo1.jpg to photo3.jpg, each a
// paragraph of its own.
class PhotoDocument {
public:
    PhotoDocument() : folder_(bench::privateBenchFolder("images-canvas")) {
        if (!bench::writeLargeJPEG(folder_ + "/photo1.jpg")) std::abort();
        fs::copy_file(folder_ + "/photo1.jpg", folder_ + "/photo2.jpg");
        fs::copy_file(folder_ + "/photo1.jpg", folder_ + "/photo3.jpg");
        text_ = "# Holiday\n\nA short document about a trip, with a few words before the pictures.\n\n"
                "Another paragraph of plain text.\n\n"
                "![first](photo1.jpg)\n\n![second](photo2.jpg)\n\n![third](photo3.jpg)\n\nThe end";
        std::ofstream(path()) << text_;
    }
    ~PhotoDocument() { fs::remove_all(folder_); }
    std::string path() const { return folder_ + "/doc.md"; }
    const std::string& text() const { return text_; }

private:
    std::string folder_;
    std::string text_;
};

const PhotoDocument& photoDocument() {
    static const PhotoDocument document;
    return document;
}

// A few paragraphs, then eight formulas and two flowcharts of 24 steps.
const std::string& formulaDocument() {
    static const std::string text = [] {
        std::string made = "# Notes\n\nA short document with formulas and diagrams.\n\n";
        for (const char* formula :
             {"x = \\frac{-b \\pm \\sqrt{b^2 - 4ac}}{2a}", "\\sum_{i=1}^{n} i = \\frac{n(n+1)}{2}",
              "\\int_{-\\infty}^{\\infty} e^{-x^2} dx = \\sqrt{\\pi}",
              "\\begin{pmatrix} a & b & c \\\\ d & e & f \\\\ g & h & i \\end{pmatrix}",
              "\\lim_{n \\to \\infty} \\left(1 + \\frac{1}{n}\\right)^n = e",
              "P(A \\mid B) = \\frac{P(B \\mid A) P(A)}{P(B)}",
              "f(x) = \\begin{cases} x & x \\ge 0 \\\\ -x & x < 0 \\end{cases}",
              "\\nabla \\cdot \\vec{E} = \\frac{\\rho}{\\varepsilon_0}"})
            made += "$$\n" + std::string(formula) + "\n$$\n\n";
        for (int diagram = 0; diagram < 2; ++diagram) {
            made += "```mermaid\ngraph TD\n";
            for (int step = 0; step < 24; ++step)
                made += "S" + std::to_string(step) + "[Step " + std::to_string(step) + " of diagram " +
                        std::to_string(diagram) + "] --> S" + std::to_string(step + 1) + "\n";
            made += "```\n\n";
        }
        return made + "The end";
    }();
    return text;
}

void forgetPictures() {
    VeltoMacRichBlocks::standard()->imageCache().clearMemoryCache();
    VeltoMacRichBlocks::standard()->clearRenderCache();
    MathTypesetter::clearMemoryCache();
    MermaidRenderer::clearMemoryCache();
}

// What a window shows: the photos or the formulas.
enum class Shown { photos, formulas };

// A document window's canvas over a document in a 1200 × 900 view.
struct PhotoWindow : bench::CanvasHost {
    PhotoWindow(Shown shown, bool loadsLater)
        : CanvasHost(shown == Shown::photos ? photoDocument().text() : formulaDocument(), "images-canvas", nullptr,
                     nullptr,
                     {.caretAtEnd = true,
                      .loadsImagesLater = loadsLater,
                      .documentURL = photoDocument().path(),
                      .configuresAtOnce = false}) {}
    ~PhotoWindow() { fs::remove_all(folder); }

    void open() {
        configure();
        canvas->settleViewportAroundCaret();
    }
    void type() {
        const uint64_t at = editPath->selection().focus;
        canvas->applyEditPlan(EditorTypingCommands::literalReplacement({at, at}, {'x'}, EditorSelection::caret(at + 1),
                                                                        UndoCoalescingClass::typing));
    }
    // The viewport drawn, as a frame follows each change.
    void drawFrame() {
        QImage frame(1200, 900, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&frame);
        const double top = scrollView.clipOriginY();
        painter.translate(0, -top);
        canvas->draw(painter, QRectF(0, top, 1200, 900));
    }
};

void openAndType(benchmark::State& state, Shown shown, bool loadsLater) {
    photoDocument();
    std::vector<double> opens, keyTimes, arrivalTimes, frameTimes, openCPU, keyCPU;
    for (auto _ : state) {
        state.PauseTiming();
        forgetPictures();
        PhotoWindow window(shown, loadsLater);
        state.ResumeTiming();
        auto start = Clock::now();
        double cpu = threadMilliseconds();
        window.open();
        window.drawFrame();
        opens.push_back(millisecondsSince(start));
        openCPU.push_back(threadMilliseconds() - cpu);
        for (int key = 0; key < keys; ++key) {
            start = Clock::now();
            cpu = threadMilliseconds();
            window.type();
            window.drawFrame();
            keyTimes.push_back(millisecondsSince(start));
            keyCPU.push_back(threadMilliseconds() - cpu);
        }
        state.PauseTiming();
        if (loadsLater) {
            // The arrivals, told on the Qt main queue, reach the window's own.
            GlobalQueues::userInitiated().waitForDone();
            QCoreApplication::processEvents();
            start = Clock::now();
            window.scheduler->runDue();
            window.drawFrame();
            arrivalTimes.push_back(millisecondsSince(start));
        }
        std::vector<double> frames;
        for (int frame = 0; frame < 5; ++frame) {
            start = Clock::now();
            window.drawFrame();
            frames.push_back(millisecondsSince(start));
        }
        std::sort(frames.begin(), frames.end());
        frameTimes.push_back(frames[frames.size() / 2]);
        const auto& lines = window.canvas->layoutResultForTesting()->lines;
        const auto pictures = std::count_if(lines.begin(), lines.end(),
                                            [](const EditorDisplayLine& line) { return line.height > 100 * 65536; });
        const bool waiting = VeltoMacRichBlocks::standard()->rendersUnderWayForTesting() > 0;
        state.ResumeTiming();
        if ((shown == Shown::photos && pictures != 3) || waiting) {
            state.SkipWithError("what was made later never arrived");
            break;
        }
    }
    bench::reportPercentiles(state, keyTimes);
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    state.counters["open_ms"] = median(opens);
    state.counters["open_cpu_ms"] = median(openCPU);
    state.counters["key_cpu_max_ms"] = *std::max_element(keyCPU.begin(), keyCPU.end());
    state.counters["frame_with_pictures_ms"] = median(frameTimes);
    if (!arrivalTimes.empty()) state.counters["arrivals_ms"] = median(arrivalTimes);
}

void loadedWhileLayingOut(benchmark::State& state) { openAndType(state, Shown::photos, false); }
void loadedLater(benchmark::State& state) { openAndType(state, Shown::photos, true); }
void renderedWhileLayingOut(benchmark::State& state) { openAndType(state, Shown::formulas, false); }
void renderedLater(benchmark::State& state) { openAndType(state, Shown::formulas, true); }

BENCHMARK(loadedWhileLayingOut)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(loadedLater)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(renderedWhileLayingOut)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(renderedLater)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace velto

int main(int argc, char** argv) {
    velto::bench::ensureWidgetApplication();
    return velto::bench::runRegisteredBenchmarks(argc, argv);
}
