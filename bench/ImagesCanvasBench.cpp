// A document window over a short document that ends in three 6000 × 4000
// JPEGs in view: opening it and typing at its end with the pictures loaded
// while laying out (the first row, the baseline) beside loaded later on the
// work queue. Per row: the open with its first frame, each key with its
// frame (p50, p99, max), a frame once the pictures are shown, and, loaded
// later, the arrivals with their frame once the pictures are decoded; the
// open's and the slowest key's main-thread processor time beside them.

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

void forgetPictures() {
    VeltoMacRichBlocks::standard()->imageCache().clearMemoryCache();
    VeltoMacRichBlocks::standard()->clearRenderCache();
}

// A document window's canvas over the photo document in a 1200 × 900 view.
struct PhotoWindow {
    explicit PhotoWindow(bool loadsLater) : folder(bench::privateBenchFolder("images-canvas-defaults")) {
        auto table = VeltoPieceTable::create(bench::mappedDocumentHolding(photoDocument().text(), "images-canvas"));
        if (!table) std::abort();
        auto source = std::make_shared<PieceTableMarkdownSource>(*table);
        const uint64_t end = source->byteCount();
        editPath = std::make_shared<EditorEditPath>(source, std::make_shared<ShiftRegistry>(), EditorSelection::caret(end));
        CanvasEnvironment environment;
        environment.scheduler = scheduler;
        environment.center = &center;
        environment.defaults = &defaults;
        environment.clock = rawMonotonicClock();
        environment.arrivals = &arrivals;
        scrollView.resize(1200, 900);
        canvas = new VeltoMacCanvasView(nullptr, environment);
        scrollView.setCanvas(canvas);
        canvas->setMode(VeltoMacCanvasView::Mode::rendered);
        canvas->measurer().setLoadsImagesLater(loadsLater);
        canvas->setDocumentURL(photoDocument().path());
    }
    ~PhotoWindow() { fs::remove_all(folder); }

    void open() {
        canvas->configure(editPath);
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

    std::string folder;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    UserDefaults defaults{UserDefaults::Options{folder, scheduler, nullptr}};
    NotificationCenter center{MainQueue(scheduler)};
    CanvasImageArrivals arrivals{MainQueue(scheduler)};
    std::shared_ptr<EditorEditPath> editPath;
    CanvasScrollView scrollView;
    VeltoMacCanvasView* canvas = nullptr;
};

void openAndType(benchmark::State& state, bool loadsLater) {
    photoDocument();
    std::vector<double> opens, keyTimes, arrivalTimes, frameTimes, openCPU, keyCPU;
    for (auto _ : state) {
        state.PauseTiming();
        forgetPictures();
        PhotoWindow window(loadsLater);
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
        state.ResumeTiming();
        if (pictures != 3) {
            state.SkipWithError("the pictures never arrived");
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

void loadedWhileLayingOut(benchmark::State& state) { openAndType(state, false); }
void loadedLater(benchmark::State& state) { openAndType(state, true); }

BENCHMARK(loadedWhileLayingOut)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(loadedLater)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace velto

int main(int argc, char** argv) {
    velto::bench::ensureWidgetApplication();
    return velto::bench::runRegisteredBenchmarks(argc, argv);
}
