#pragma once

// Shared pieces of the canvas benchmarks: a canvas on a private store and a
// manual main queue in a 1200 × 900 scroll view, and the percentile counters.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchDocuments.hpp"
#include "desktop/canvas/CanvasImageArrivals.hpp"
#include "desktop/canvas/CanvasScrollView.hpp"
#include "desktop/canvas/VeltoMacCanvasView.hpp"
#include "editor/editing/EditorTypingCommands.hpp"
#include "markdown/storage/PieceTableMarkdownSource.hpp"
#include "markdown/storage/VeltoPieceTable.hpp"
#include "markdown/storage/VeltoPrivateTemporaryFiles.hpp"
#include "platform/defaults/UserDefaults.hpp"
#include "platform/dispatch/ManualScheduler.hpp"

namespace velto::bench {

// A new private folder under the temporary folder, named after `tag`.
inline std::string privateBenchFolder(const std::string& tag) {
    std::string path = VeltoPrivateTemporaryFiles::temporaryFolder() + "/velto-bench-" + tag + "-XXXXXX";
    if (::mkdtemp(path.data()) == nullptr) std::abort();
    return path;
}

// Headings, paragraphs with inline markup, loose lists, quotes, code and
// tables, about `bytes` long, the same every run.
inline std::string mixedDocument(std::size_t bytes) {
    std::string text;
    text.reserve(bytes + 512);
    for (std::size_t block = 0; text.size() < bytes; ++block) {
        const std::string n = std::to_string(block);
        switch (block % 6) {
        case 0: text += "## Section " + n + "\n\n"; break;
        case 1:
            text += "Paragraph " + n + " has **strong** and *emphasised* words, `inline code` and a "
                    "[link](https://example.com/" + n + ") in a sentence long enough to wrap once.\n\n";
            break;
        case 2: text += "- first item " + n + "\n\n- second item\n\n  - nested item\n\n"; break;
        case 3: text += "> A quoted line " + n + " of text.\n\n"; break;
        case 4: text += "```cpp\nint value = " + n + ";\nreturn value * 2;\n```\n\n"; break;
        case 5: text += "| a | b |\n|---|---|\n| " + n + " | two |\n\n"; break;
        }
    }
    return text;
}

// How a `CanvasHost` is set up beyond its text.
struct CanvasHostOptions {
    bool caretAtEnd = false; // else at the start
    // The measurer's switch for images and renders made later, set before
    // the canvas is configured; the canvas's own choice when not given.
    std::optional<bool> loadsImagesLater;
    std::optional<std::string> documentURL; // relative images resolve against it
    // Else the caller configures, with `configure()`, when it wants to time it.
    bool configuresAtOnce = true;
};

// A canvas in rendered mode over `text`, configured unless the options say otherwise.
struct CanvasHost {
    // The canvas runs on `canvasScheduler` when one is given (the Qt main
    // loop, say), else on the manual queue; it checks text with
    // `spellChecker` when one is given.
    CanvasHost(const std::string& text, const std::string& tag, std::shared_ptr<Scheduler> canvasScheduler = nullptr,
               std::shared_ptr<VeltoSpellChecker> spellChecker = nullptr, const CanvasHostOptions& options = {})
        : folder(privateBenchFolder(tag)) {
        auto table = VeltoPieceTable::create(mappedDocumentHolding(text, tag));
        if (!table) std::abort();
        auto source = std::make_shared<PieceTableMarkdownSource>(*table);
        const uint64_t caret = options.caretAtEnd ? source->byteCount() : 0;
        editPath = std::make_shared<EditorEditPath>(source, std::make_shared<ShiftRegistry>(), EditorSelection::caret(caret));
        CanvasEnvironment environment;
        environment.scheduler = canvasScheduler ? canvasScheduler : scheduler;
        environment.center = &center;
        environment.defaults = &defaults;
        environment.clock = rawMonotonicClock();
        environment.arrivals = &arrivals;
        environment.spellChecker = std::move(spellChecker);
        scrollView.resize(1200, 900);
        canvas = new VeltoMacCanvasView(nullptr, environment);
        scrollView.setCanvas(canvas);
        canvas->setMode(VeltoMacCanvasView::Mode::rendered);
        if (options.loadsImagesLater) canvas->measurer().setLoadsImagesLater(*options.loadsImagesLater);
        if (options.documentURL) canvas->setDocumentURL(*options.documentURL);
        if (!options.configuresAtOnce) return;
        configure();
        scheduler->runDue();
    }

    void configure() { canvas->configure(editPath); }

    std::string folder;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    UserDefaults defaults{UserDefaults::Options{folder, scheduler, nullptr}};
    NotificationCenter center{MainQueue(scheduler)};
    CanvasImageArrivals arrivals{MainQueue(scheduler)};
    std::shared_ptr<EditorEditPath> editPath;
    CanvasScrollView scrollView;
    VeltoMacCanvasView* canvas = nullptr;
};

// Median, p99 and maximum of per-iteration times, as counters.
inline void reportPercentiles(benchmark::State& state, std::vector<double> milliseconds) {
    if (milliseconds.empty()) return;
    std::sort(milliseconds.begin(), milliseconds.end());
    auto at = [&](double fraction) {
        return milliseconds[std::min(milliseconds.size() - 1, static_cast<std::size_t>(fraction * milliseconds.size()))];
    };
    state.counters["median_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = milliseconds.back();
}

// The edit a band re-parse follows.
enum class BandEdit { typedByte = 0, pastedBlock = 1, deletedLine = 2 };

// Per iteration: one edit at the caret applied through the edit path (which
// shifts the canvas's caches as a refresh finds them), then the timed band
// re-parse. A pasted block (4 KiB of the document's own text from its first
// quarter) is taken out again and a deleted line put back, untimed.
inline void reparseAfterEdits(benchmark::State& state, CanvasHost& host, BandEdit edit) {
    auto& path = *host.editPath;
    const auto& source = *path.source();
    const auto apply = [&](ByteRange range, std::vector<uint8_t> bytes, uint64_t caret) {
        if (!path.apply(EditorTypingCommands::literalReplacement(range, std::move(bytes), EditorSelection::caret(caret),
                                                                 UndoCoalescingClass::structural)))
            state.SkipWithError("refused");
    };
    constexpr uint64_t pastedBytes = 4096;
    std::vector<double> times;
    for (auto _ : state) {
        const uint64_t at = path.selection().focus;
        std::optional<ByteEdit> putBack;
        switch (edit) {
        case BandEdit::typedByte: apply({at, at}, {'x'}, at + 1); break;
        case BandEdit::pastedBlock: {
            const uint64_t from = source.byteCount() / 4;
            apply({at, at}, source.readBytes({from, from + pastedBytes}), at + pastedBytes);
            putBack = ByteEdit{{at, at + pastedBytes}, {}};
            break;
        }
        case BandEdit::deletedLine: {
            const auto before = source.readBytes({at > 4096 ? at - 4096 : 0, at});
            const auto after = source.readBytes({at, at + 4096});
            const auto feedBefore = std::find(before.rbegin(), before.rend(), uint8_t{'\n'});
            const auto feedAfter = std::find(after.begin(), after.end(), uint8_t{'\n'});
            const uint64_t start = at - static_cast<uint64_t>(feedBefore - before.rbegin());
            const uint64_t end = at + static_cast<uint64_t>(feedAfter - after.begin()) + (feedAfter != after.end());
            const auto line = source.readBytes({start, end});
            apply({start, end}, {}, start);
            putBack = ByteEdit{{start, start}, line};
            break;
        }
        }
        const auto start = std::chrono::steady_clock::now();
        host.canvas->reparseBand(std::nullopt, host.canvas->visibleTopAnchor());
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (putBack) apply(putBack->replacedRange, putBack->replacement, at);
    }
    reportPercentiles(state, std::move(times));
}

} // namespace velto::bench
