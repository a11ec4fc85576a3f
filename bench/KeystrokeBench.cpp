// Typing into the whole program: a document of 1, 16 and 64 MiB opened
// through the document controller into its real window (document, canvas,
// recovery journal with its base copy, token badge, text checking, live-edit
// tracker), on the offscreen platform, as the application would.
//   Typing/<MiB>/<images>     200 keys at the end (the first key after the
//                             open included), then 200 in the middle; each
//                             key is its press and release sent to the
//                             canvas plus the events they post (the frame
//                             included). Counters: p50_ms, p99_ms, max_ms per
//                             key; stall_ms, the longest single main-thread
//                             event while typing and settling (deferred work
//                             included); first_key_ms; the same keys' p50 and
//                             p99 over the draw alone of the same document
//                             (p50_vs_draw, p99_vs_draw); p50_vs_1MiB against
//                             the 1 MiB row of the same images.
//   DrawAlone/<MiB>/<images>  the viewport of the same document drawn with no
//                             edit: p50_ms, p99_ms, max_ms.
//   Saving/<MiB>/<queued>     one key typed at the end, then Save with Live
//                             Edits followed, as Ctrl+S runs it: save_ms, the
//                             main thread's time in the save; stall_ms, the
//                             longest main-thread event from the save until
//                             it is adopted and its live-edit baseline is in
//                             place; baseline_ms, from the save's return
//                             until then;
//                             next_key_ms, the first key after the save;
//                             copy_alone_ms, a private copy of the saved file
//                             made the way the open makes one, alone.
//                             <queued> 0 writes on the main thread, as the
//                             save did before it had a queue; 1 on the queue.
// <images> 1 puts three 6000 × 4000 JPEGs in view at both typing places.
// Targets: max ≤ 16 ms at every size, p99 ≤ 3× and p50 ≤ 1.5× the draw
// alone, 64 MiB ÷ 1 MiB ≤ 1.3. Files, journals and settings live in
// $VELTO_BENCH_FOLDER, else the current folder; the page cache is warm.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QTimer>

#include "bench/BenchDocumentFile.hpp"
#include "bench/BenchMain.hpp"
#include "desktop/document/VeltoMacDocument.hpp"
#include "desktop/documents/VeltoMacLiveEditSnapshot.hpp"
#include "desktop/framework/DocumentController.hpp"
#include "desktop/window/VeltoMacDocumentWindow.hpp"

namespace {

using namespace velto;
using bench::MiB;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The application with the longest single event it delivered from the event
// loop (nested deliveries count within their outer one).
class TimedApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        const auto start = Clock::now();
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        longest = std::max(longest, millisecondsSince(start));
        return handled;
    }
    double longest = 0;

private:
    int depth_ = 0;
};

TimedApplication& application() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static TimedApplication* made = [] {
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new TimedApplication(argc, argv);
    }();
    return *made;
}

// Runs the event loop for `milliseconds`.
void pump(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Pumps until `done`, at most `seconds`; false when it never came.
template <typename Done>
bool pumpUntil(Done done, double seconds) {
    const auto start = Clock::now();
    while (!done()) {
        if (millisecondsSince(start) > seconds * 1e3) return false;
        pump(5);
    }
    return true;
}

const std::string& folder() {
    static const std::string made = [] {
        const std::string root = bench::documentFolder() + "/velto-keystroke-bench-" + std::to_string(::getpid());
        std::filesystem::create_directories(root + "/home");
        std::filesystem::create_directories(root + "/journals");
        return root;
    }();
    return made;
}

constexpr const char* imageNames[] = {"keystroke-one.jpg", "keystroke-two.jpg", "keystroke-three.jpg"};

// Three 6000 × 4000 JPEGs of gradients beside the documents, made once.
void ensureImages() {
    for (int index = 0; index < 3; ++index) {
        const std::string path = folder() + "/" + imageNames[index];
        if (std::filesystem::exists(path)) continue;
        QImage image(6000, 4000, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) line[x] = qRgb((x / 24 + index * 80) & 255, (y / 16) & 255, (x + y) / 40 & 255);
        }
        if (!image.save(QString::fromStdString(path), "JPEG", 85)) std::abort();
    }
}

// Markdown of about `bytes` bytes: headings, paragraphs with inline spans and
// links, lists, quotes and code, with a paragraph to type into in the middle
// and one at the end (after three images when asked). The caret offsets of
// both typing places.
struct TypingDocument {
    std::string path;
    uint64_t middle = 0;
    uint64_t end = 0;
    ~TypingDocument() { ::unlink(path.c_str()); }
};

void appendChunks(std::string& text, std::size_t upTo) {
    for (std::size_t block = text.size() / 700; text.size() < upTo; ++block) {
        const std::string n = std::to_string(block);
        text += "## Section " + n + "\n\nThis paragraph " + n +
                " holds *emphasis*, **strong text**, `inline code` and a [link](https://example.com/" + n +
                ") so that the line wraps in a window of ordinary width and the inline spans are parsed.\n\n"
                "- first item of list " + n + "\n- second item with `code`\n  - nested item\n\n"
                "> A quoted line that carries on for a while to wrap as well " + n + ".\n\n"
                "```c\nint section_" + n + "(void) { return " + n + "; }\n```\n\n";
    }
}

std::string imageBlock(bool images) {
    if (!images) return {};
    std::string block;
    for (const char* name : imageNames) block += "![image](" + std::string(name) + ")\n\n";
    return block;
}

void writeDocument(TypingDocument& document, int64_t bytes, bool images) {
    static constexpr std::string_view middleText = "Typing here in the middle";
    static constexpr std::string_view endText = "Typing here at the end";
    std::string text;
    text.reserve(static_cast<std::size_t>(bytes) + 4096);
    appendChunks(text, static_cast<std::size_t>(bytes / 2));
    text += imageBlock(images);
    text += middleText;
    document.middle = text.size();
    text += "\n\n";
    const std::string endBlock = imageBlock(images) + std::string(endText);
    appendChunks(text, static_cast<std::size_t>(bytes) - std::min<std::size_t>(endBlock.size() + 1, bytes));
    text += endBlock;
    document.end = text.size();
    document.path = folder() + "/keystroke-" + std::to_string(bytes / MiB) + (images ? "-images" : "") + ".md";
    const int descriptor = ::open(document.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0 || ::write(descriptor, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        std::abort();
    }
    ::close(descriptor);
}

// One document open in its window, editable, caret nowhere yet.
struct OpenDocument {
    // `writesInline`: a save writes on the main thread instead of its queue.
    OpenDocument(int64_t bytes, bool images, bool writesInline = false) {
        application();
        if (images) ensureImages();
        writeDocument(file, bytes, images);
        controller.setDocumentFactory([writesInline] {
            VeltoMacDocumentEnvironment environment = VeltoMacDocumentEnvironment::standard();
            if (writesInline) environment.runSaveWrite = [](std::function<void()> write) { write(); };
            return std::make_unique<VeltoMacWindowedDocument>(std::move(environment));
        });
        controller.openDocument(file.path, true, [&](Document* opened, std::optional<DocumentError> error) {
            if (error || !opened) std::abort();
            document = dynamic_cast<VeltoMacDocument*>(opened);
        });
        if (!document) std::abort();
        document->firstWindow()->resize(1000, 800);
        const bool editable = pumpUntil(
            [&] {
                return document->canvas() && document->canvas()->mode() == VeltoMacCanvasView::Mode::rendered &&
                       document->utf8AdmissionStatus().kind == VeltoMacDocument::UTF8AdmissionStatus::Kind::valid;
            },
            120);
        if (!editable) std::abort();
        pump(300); // the first frames and the work the window starts after it opens
    }
    ~OpenDocument() {
        controller.closeAllDocuments();
        pump(50);
    }

    VeltoMacCanvasView& canvas() const { return *document->canvas(); }
    uint64_t caret() const { return document->editPath()->selection().focus; }

    // Puts the caret at `offset` and lets the canvas settle there.
    void placeCaret(uint64_t offset) {
        canvas().navigate(offset);
        if (!pumpUntil([&] { return caret() == offset; }, 30)) std::abort();
        pump(300);
    }

    TypingDocument file;
    DocumentController controller;
    VeltoMacDocument* document = nullptr;
};

struct Spread {
    double p50 = 0, p99 = 0, max = 0;
};

Spread spreadOf(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    auto at = [&](double fraction) {
        return samples[std::min(samples.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(samples.size())))];
    };
    return {at(0.5), at(0.99), samples.back()};
}

// The viewport drawn `count` times with no edit.
Spread drawAlone(OpenDocument& open, int count) {
    std::vector<double> samples;
    for (int index = 0; index < count; ++index) {
        const auto start = Clock::now();
        open.canvas().update();
        QCoreApplication::processEvents();
        samples.push_back(millisecondsSince(start));
        pump(2);
    }
    return spreadOf(samples);
}

// Types `count` keys at the caret, 10 ms apart, each timed with what it posts.
void typeKeys(OpenDocument& open, int count, std::vector<double>& samples) {
    static constexpr std::string_view letters = "the quick brown fox jumps over the lazy dog ";
    for (int index = 0; index < count; ++index) {
        const char letter = letters[static_cast<std::size_t>(index) % letters.size()];
        const int key = letter == ' ' ? Qt::Key_Space : Qt::Key_A + (letter - 'a');
        const QString text(QChar::fromLatin1(letter));
        const auto start = Clock::now();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(&open.canvas(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(&open.canvas(), &release);
        QCoreApplication::processEvents();
        samples.push_back(millisecondsSince(start));
        pump(10);
    }
}

// The 1 MiB rows' key p50 per images setting, for the size ratio.
std::map<bool, double>& oneMiBMedians() {
    static std::map<bool, double> medians;
    return medians;
}

void Typing(benchmark::State& state) {
    const int64_t mebibytes = state.range(0);
    const bool images = state.range(1) != 0;
    for (auto _ : state) {
        OpenDocument open(mebibytes * MiB, images);
        open.placeCaret(open.file.end);
        const Spread draw = drawAlone(open, 60);
        std::vector<double> samples;
        application().longest = 0;
        const uint64_t before = open.document->editPath()->source()->byteCount();
        typeKeys(open, 200, samples);
        pump(1000); // deferred work after a burst of typing
        const double stallAtEnd = application().longest;
        open.placeCaret(open.file.middle);
        application().longest = 0;
        typeKeys(open, 200, samples);
        pump(1000);
        const double stall = std::max(stallAtEnd, application().longest);
        if (open.document->editPath()->source()->byteCount() != before + 400) {
            state.SkipWithError("the keys did not all reach the document");
            return;
        }
        const Spread keys = spreadOf(samples);
        state.SetIterationTime(keys.p50 / 1e3);
        state.counters["p50_ms"] = keys.p50;
        state.counters["p99_ms"] = keys.p99;
        state.counters["max_ms"] = keys.max;
        state.counters["first_key_ms"] = samples.front();
        state.counters["stall_ms"] = stall;
        state.counters["draw_p50_ms"] = draw.p50;
        state.counters["p50_vs_draw"] = keys.p50 / draw.p50;
        state.counters["p99_vs_draw"] = keys.p99 / draw.p50;
        if (mebibytes == 1) oneMiBMedians()[images] = keys.p50;
        if (oneMiBMedians().contains(images)) state.counters["p50_vs_1MiB"] = keys.p50 / oneMiBMedians()[images];
    }
}

void DrawAlone(benchmark::State& state) {
    for (auto _ : state) {
        OpenDocument open(state.range(0) * MiB, state.range(1) != 0);
        open.placeCaret(open.file.end);
        const Spread draw = drawAlone(open, 200);
        state.SetIterationTime(draw.p50 / 1e3);
        state.counters["p50_ms"] = draw.p50;
        state.counters["p99_ms"] = draw.p99;
        state.counters["max_ms"] = draw.max;
    }
}

void Saving(benchmark::State& state) {
    const int64_t mebibytes = state.range(0);
    for (auto _ : state) {
        OpenDocument open(mebibytes * MiB, false, state.range(1) == 0);
        open.placeCaret(open.file.end);
        std::vector<double> typed;
        typeKeys(open, 1, typed);
        pump(500);
        if (!open.document->followsLiveEdits()) return state.SkipWithError("Live Edits are not followed");
        application().longest = 0;
        const auto start = Clock::now();
        bool finished = false;
        open.document->runSaveFlow(Document::SaveOperation::save, [&finished](bool) { finished = true; });
        const double save = millisecondsSince(start);
        const auto returned = Clock::now();
        if (!pumpUntil([&] { return finished && !open.document->liveEditBaselinePending(); }, 60)) {
            return state.SkipWithError("the baseline never came");
        }
        const double baseline = millisecondsSince(returned);
        pump(300);
        const double stall = application().longest;
        if (open.document->isDocumentEdited() || !open.document->liveEditBaselineIsSnapshot()) {
            return state.SkipWithError("the save did not complete");
        }
        typeKeys(open, 1, typed);
        const auto identity = open.document->savedExternalDiskState()->identity();
        const auto copyStart = Clock::now();
        const auto copy = VeltoMacLiveEditSnapshot::capture(open.file.path, identity);
        const double copyAlone = millisecondsSince(copyStart);
        if (!copy) return state.SkipWithError("the file could not be copied");
        state.SetIterationTime(save / 1e3);
        state.counters["save_ms"] = save;
        state.counters["stall_ms"] = stall;
        state.counters["baseline_ms"] = baseline;
        state.counters["next_key_ms"] = typed.back();
        state.counters["copy_alone_ms"] = copyAlone;
    }
}

void sizes(benchmark::internal::Benchmark* row) {
    for (int64_t images : {0, 1})
        for (int64_t mebibytes : {1, 16, 64}) row->Args({mebibytes, images});
    row->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(Typing)->Apply(sizes);
BENCHMARK(DrawAlone)->Apply(sizes);
BENCHMARK(Saving)
    ->ArgsProduct({{1, 16, 64}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Settings and journals of the benchmark's own, never the user's.
    ::setenv("HOME", (folder() + "/home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder() + "/home/config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (folder() + "/home/state").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (folder() + "/home/cache").c_str(), 1);
    ::setenv("VELTO_RECOVERY_ROOT", (folder() + "/journals").c_str(), 1);
    application();
    const int result = velto::bench::runRegisteredBenchmarks(argc, argv);
    std::filesystem::remove_all(folder());
    return result;
}
