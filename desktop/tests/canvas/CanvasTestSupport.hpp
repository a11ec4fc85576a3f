#pragma once

#include <QHashSeed>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "desktop/canvas/CanvasImageArrivals.hpp"
#include "desktop/canvas/CanvasScrollView.hpp"
#include "desktop/canvas/VeltoMacCanvasView.hpp"
#include "desktop/canvas/VeltoPasteboard.hpp"
#include "desktop/tests/appearance/AppearanceTestSupport.hpp"
#include "editor/tests/editing/EditingTestSupport.hpp"
#include "platform/dispatch/GlobalQueues.hpp"
#include "platform/notifications/NotificationCenter.hpp"

namespace velto::testing {

inline void ensureWidgetApplication() {
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        // Documents print through the PDF exporter, whose bytes must not depend on the hash seed.
        QHashSeed::setDeterministicGlobalSeed();
        new QApplication(argc, argv);
    }
}

// The services of test canvases: a private store and centre on one manual
// main queue, an arrival list on it, and counted hooks. With
// `steppingClock`, every clock read moves 11 ms on, so a bounded seek stops
// after its first slice.
struct CanvasServices {
    TestDefaults store;
    NotificationCenter center{MainQueue(store.scheduler)};
    CanvasImageArrivals arrivals{MainQueue(store.scheduler)};
    VeltoMemoryPasteboard pasteboard;
    int beeps = 0;
    std::vector<std::string> announcements;
    std::vector<AnnouncementPriority> announcementPriorities;
    // Accessibility events sent while `accessibilityClientActive`: the type
    // and the caret (both ends the same) or selection they carry, -1 for none.
    struct SentAccessibilityEvent {
        QAccessible::Event type;
        int start = -1;
        int end = -1;
    };
    bool accessibilityClientActive = false;
    std::vector<SentAccessibilityEvent> accessibilityEvents;
    bool steppingClock = false;
    // Whether the document's path reads as read-only (tests run as root too).
    bool readOnly = false;
    std::shared_ptr<std::atomic<uint64_t>> instant = std::make_shared<std::atomic<uint64_t>>(1'000'000'000);

    CanvasEnvironment environment() {
        CanvasEnvironment environment;
        environment.scheduler = store.scheduler;
        environment.center = &center;
        environment.defaults = &store.defaults;
        environment.clock = [instant = instant, stepping = steppingClock] {
            return stepping ? instant->fetch_add(11'000'000) : rawMonotonicClock()();
        };
        environment.hooks = {[this] { ++beeps; }, nullptr,
                             [this](const std::string& text, AnnouncementPriority priority) {
                                 announcements.push_back(text);
                                 announcementPriorities.push_back(priority);
                             }};
        environment.arrivals = &arrivals;
        environment.pasteboard = &pasteboard;
        environment.isWritable = [this](const std::string&) { return !readOnly; };
        environment.hooks.accessibilityClientActive = [this] { return accessibilityClientActive; };
        environment.hooks.sendAccessibilityEvent = [this](QAccessibleEvent* event) {
            SentAccessibilityEvent sent{event->type()};
            if (event->type() == QAccessible::TextCaretMoved)
                sent.start = sent.end = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition();
            if (event->type() == QAccessible::TextSelectionChanged) {
                sent.start = static_cast<QAccessibleTextSelectionEvent*>(event)->selectionStart();
                sent.end = static_cast<QAccessibleTextSelectionEvent*>(event)->selectionEnd();
            }
            accessibilityEvents.push_back(sent);
        };
        return environment;
    }
    ManualScheduler& scheduler() { return *store.scheduler; }
    // Formulas, diagrams and images a document window made later have
    // arrived and been laid out.
    void settleLaterWork() {
        GlobalQueues::userInitiated().waitForDone();
        QCoreApplication::processEvents();
        scheduler().runDue();
    }
};

// A canvas in a scroll view of fixed size in a shown window.
struct CanvasWindow {
    explicit CanvasWindow(CanvasServices& services, QSize size = {800, 600}) {
        window.resize(size);
        scrollView = new CanvasScrollView(&window);
        scrollView->setGeometry(window.rect());
        canvas = new VeltoMacCanvasView(nullptr, services.environment());
        scrollView->setCanvas(canvas);
        window.show();
    }

    void open(std::string_view text, VeltoMacCanvasView::Mode mode = VeltoMacCanvasView::Mode::rendered) {
        document = std::make_unique<EditingDocument>(text);
        canvas->setMode(mode);
        canvas->configure(document->sharedEditPath());
    }

    // The top of the line holding `offset` (else of the first line after
    // it) relative to the clip top.
    std::optional<double> lineTopInViewport(uint64_t offset) const {
        const auto& result = canvas->layoutResultForTesting();
        if (!result) return std::nullopt;
        auto top = [&](const EditorDisplayLine& line) {
            return line.y / 65536.0 + canvas->topMargin() - scrollView->clipOriginY();
        };
        for (const auto& line : result->lines)
            if (line.sourceRange.lowerBound <= offset && offset < line.sourceRange.upperBound) return top(line);
        for (const auto& line : result->lines)
            if (line.sourceRange.lowerBound >= offset) return top(line);
        return std::nullopt;
    }

    // Makes this the active window with the canvas focused, once the
    // activations that showing windows queued have been delivered.
    void activate() {
        QCoreApplication::processEvents();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        canvas->setFocus();
        QCoreApplication::processEvents();
    }

    // The window as Qt shows it once the queued events, and the repaints
    // they ask for, have run.
    QImage shown() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_ARGB32);
    }

    QWidget window;
    CanvasScrollView* scrollView = nullptr;
    VeltoMacCanvasView* canvas = nullptr;
    std::unique_ptr<EditingDocument> document;
};

// The pixels of two images of one size that differ by more than a level or
// two in some channel (-1 when the sizes differ). Painting a piece of the
// canvas under a clip may round a translucent fill by a level; a stale
// caret, mark or line differs by far more.
inline int64_t differingPixels(const QImage& a, const QImage& b, int tolerance = 2) {
    if (a.size() != b.size()) return -1;
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    int64_t count = 0;
    for (int y = 0; y < left.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(left.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(right.constScanLine(y));
        // Most rows match exactly; only the others need a look at each pixel.
        if (std::memcmp(p, q, sizeof(QRgb) * static_cast<std::size_t>(left.width())) == 0) continue;
        for (int x = 0; x < left.width(); ++x)
            if (std::abs(qRed(p[x]) - qRed(q[x])) > tolerance || std::abs(qGreen(p[x]) - qGreen(q[x])) > tolerance ||
                std::abs(qBlue(p[x]) - qBlue(q[x])) > tolerance || std::abs(qAlpha(p[x]) - qAlpha(q[x])) > tolerance)
                ++count;
    }
    return count;
}

// Paragraphs, headings, lists, quotes and code, about `bytes` long.
inline std::string mixedDocument(std::size_t bytes) {
    std::string text;
    text.reserve(bytes + 256);
    // Appended piece by piece: documents of many megabytes make a
    // temporary string per piece count.
    for (std::size_t block = 0; text.size() < bytes; ++block) {
        switch (block % 5) {
        case 0: text.append("## Section ").append(std::to_string(block)).append("\n\n"); break;
        case 1:
            text.append("Paragraph ")
                .append(std::to_string(block))
                .append(" with *emphasis*, `code` and a [link](https://example.com) that runs on for a while.\n\n");
            break;
        case 2: text += "- first item\n- second item\n  - nested item\n\n"; break;
        case 3: text += "> A quoted line of text.\n\n"; break;
        case 4: text.append("```\nlet x = ").append(std::to_string(block)).append(";\n```\n\n"); break;
        }
    }
    return text;
}

// Plain paragraphs with no construct in them, at least `bytes` long.
inline std::string fillerParagraphs(std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += "Filler paragraph of plain words that mention nothing at all.\n\n";
    return text;
}

class CanvasTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureWidgetApplication(); }
};

} // namespace velto::testing
