// A document window over a short document that ends in three 6000 × 4000
// JPEGs in view: opening it and typing at its end with the pictures loaded
// while laying out (the first row, the baseline) beside loaded later on the
// work queue. Per row: the open, each key with its frame drawn, and, loaded
// later, the arrivals once the pictures are decoded.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "bench/BenchCanvas.hpp"
#include "bench/BenchMain.hpp"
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

// <folder>/doc.md: a few paragraphs, then photo1.jpg to photo3.jpg, each a
// paragraph of its own.
class PhotoDocument {
public:
    PhotoDocument() : folder_(bench::privateBenchFolder("images-canvas")) {
        QImage photo(6000, 4000, QImage::Format_RGB32);
        QPainter painter(&photo);
        QLinearGradient gradient(0, 0, 6000, 4000);
        gradient.setColorAt(0, Qt::darkBlue);
        gradient.setColorAt(1, Qt::yellow);
        painter.fillRect(photo.rect(), gradient);
        painter.end();
        QImageWriter writer(QString::fromStdString(folder_ + "/photo1.jpg"), "jpeg");
        writer.setQuality(90);
        if (!writer.write(photo)) std::abort();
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
    std::vector<double> opens, keyTimes, arrivalTimes;
    for (auto _ : state) {
        state.PauseTiming();
        forgetPictures();
        PhotoWindow window(loadsLater);
        state.ResumeTiming();
        auto start = Clock::now();
        window.open();
        window.drawFrame();
        opens.push_back(millisecondsSince(start));
        for (int key = 0; key < keys; ++key) {
            start = Clock::now();
            window.type();
            window.drawFrame();
            keyTimes.push_back(millisecondsSince(start));
        }
        state.PauseTiming();
        if (loadsLater) {
            GlobalQueues::userInitiated().waitForDone();
            start = Clock::now();
            window.scheduler->runDue();
            window.drawFrame();
            arrivalTimes.push_back(millisecondsSince(start));
            if (window.canvas->layoutResultForTesting()->lines.back().height < 100 * 65536)
                state.SkipWithError("the pictures never arrived");
        }
        state.ResumeTiming();
    }
    bench::reportPercentiles(state, keyTimes);
    std::sort(opens.begin(), opens.end());
    state.counters["open_ms"] = opens[opens.size() / 2];
    if (!arrivalTimes.empty()) {
        std::sort(arrivalTimes.begin(), arrivalTimes.end());
        state.counters["arrivals_ms"] = arrivalTimes[arrivalTimes.size() / 2];
    }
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
