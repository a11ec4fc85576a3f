#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktop/graphics/VeltoImage.hpp"
#include "desktop/images/MarkdownImageLoader.hpp"
#include "desktop/images/VeltoMacImageCache.hpp"
#include "desktop/rich/RichBlockLaterRenders.hpp"
#include "desktop/tests/rich/RichBlocksTestSupport.hpp"
#include "platform/dispatch/GlobalQueues.hpp"
#include "platform/dispatch/ManualScheduler.hpp"
#include "platform/tests/ShellCommand.hpp"

namespace velto {
namespace {

// Jobs that typeset, decode or draw while the process ends: a child process
// (the case `EndsWithJobsHeld`) starts them, holds the first of each kind
// mid-work, and ends. Its environment names how it ends.
constexpr const char* exitJobsPathVariable = "VELTO_EXIT_JOBS_PATH";

// What the child's jobs saw. Lives as long as the process: jobs reach it
// while the process ends.
struct ExitJobsProbe {
    std::atomic<bool> ending{false};
    std::atomic<int> late{0}; // jobs that started once the end had begun
    std::mutex lock;
    std::condition_variable changed;
    int held = 0;
    bool released = false;
    std::vector<std::shared_ptr<const void>> kept; // what the jobs reach

    static ExitJobsProbe& shared() {
        static auto* probe = new ExitJobsProbe;
        return *probe;
    }

    // A job starts; one that holds stays here until released.
    void enter(bool holds) {
        if (ending) ++late;
        if (!holds) return;
        std::unique_lock guard(lock);
        ++held;
        changed.notify_all();
        changed.wait_for(guard, std::chrono::seconds(20), [this] { return released; });
    }
    bool waitForHeld(int count) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(20), [&] { return held >= count; });
    }
    // The end begins; the held jobs go on a moment later, while it runs.
    void beginEnding() {
        ending = true;
        std::thread([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const std::lock_guard guard(lock);
            released = true;
            changed.notify_all();
        }).detach();
    }
};

// Registered before anything else of the child, so it runs last: once the
// rest of the ending is done, whatever is still queued runs, and a job that
// started after the end began fails the child.
void reportLateJobs() {
    GlobalQueues::userInitiated().waitForDone(20'000);
    if (const int late = ExitJobsProbe::shared().late; late > 0) {
        std::fprintf(stderr, "%d jobs started after the process began to end\n", late);
        std::fflush(stderr);
        std::_Exit(3);
    }
}

std::string pngDataURL(int side) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "data:image/png;base64," + bytes.toBase64().toStdString();
}

std::string formulaSource(int terms) {
    std::string formula = "\\sqrt{\\frac{a}{b}}";
    for (int term = 0; term < terms; ++term) formula += " + \\int_{0}^{" + std::to_string(term) + "} x^{2} dx";
    return formula;
}

TEST(PaintingWorkAtExitTest, EndsWithJobsHeld) {
    const char* path = std::getenv(exitJobsPathVariable);
    if (!path) GTEST_SKIP() << "run by TheProcessEndsCleanlyAndNoJobStartsOnceItHasBegunToEnd";
    std::atexit(reportLateJobs);
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    auto* application = new QGuiApplication(argc, argv);
    // The three held jobs take every thread; the later ones wait for their turn.
    GlobalQueues::userInitiated().setMaxThreadCount(3);
    ExitJobsProbe& probe = ExitJobsProbe::shared();
    const std::thread::id mainThread = std::this_thread::get_id();
    // What the jobs reach lives as long as the process; arrivals stay unrun.
    auto mainQueue = std::make_shared<ManualScheduler>();
    const auto requester = std::make_shared<int>(0);
    const auto renders = std::make_shared<RichBlockLaterRenders>(RichBlockLaterRenders::Work(), mainQueue);
    const std::string heldImage = pngDataURL(300);
    const auto images = std::make_shared<VeltoMacImageCache>(
        [&probe, heldImage](std::string_view destination, const std::optional<std::string>& documentURL,
                            const MarkdownImageLoader::Limits& limits) {
            probe.enter(destination == heldImage);
            return MarkdownImageLoader::load(destination, documentURL, limits);
        },
        VeltoMacImageCache::RemoteLoad(), VeltoMacImageCache::Work(), mainQueue);
    probe.kept.insert(probe.kept.end(), {mainQueue, requester, renders, images});

    const VeltoTheme theme = testing::lightMaterialized();
    const auto typeset = [&](int terms, bool holds) {
        const VeltoMacRichBlocks::Kind kind = testing::mathKind(formulaSource(terms));
        const RichBlockLaterRenders::RenderKey key{.kind = kind, .width = 400, .themeIdentity = theme.cacheIdentity};
        renders->later(key, requester, [&probe, kind, theme, holds] {
            probe.enter(holds);
            return VeltoMacRichBlocks::standard()->render(kind, 400, theme, VeltoRemoteImageAuthorization::withheld);
        });
    };
    const auto decode = [&](const std::string& destination) {
        VeltoImageDelivery delivery = VeltoImageDelivery::later(requester);
        delivery.deviceScale = 2;
        delivery.shownSize = [](QSizeF natural) { return natural / 3; };
        images->image(destination, std::nullopt, 400, VeltoRemoteImageAuthorization::withheld, delivery);
    };
    // A diagram drawn twice on a raster device: the second draw has its
    // raster made on the work queue.
    const auto raster = [&](bool holds) {
        const auto picture = VeltoImage::drawing(
            QSizeF(120, 40), [&probe, mainThread, holds](QPainter& painter, const QRectF& rect) {
                if (std::this_thread::get_id() != mainThread) probe.enter(holds);
                painter.fillRect(rect, Qt::yellow);
                painter.drawText(rect, Qt::AlignCenter, QStringLiteral("A \u2192 B"));
                return true;
            });
        probe.kept.push_back(picture);
        for (int draw = 0; draw < 2; ++draw) {
            QImage target(QSize(200, 100), QImage::Format_ARGB32_Premultiplied);
            target.fill(Qt::white);
            QPainter painter(&target);
            picture->draw(painter, QRectF(10, 10, 120, 40));
        }
    };

    typeset(40, true);
    decode(heldImage);
    raster(true);
    ASSERT_TRUE(probe.waitForHeld(3)) << "a formula, a picture and a diagram held mid-work";
    typeset(41, false);
    decode(pngDataURL(200));
    raster(false);

    probe.beginEnding();
    if (std::string_view(path) == "exit") std::exit(0);
    delete application;
}

TEST(PaintingWorkAtExitTest, TheProcessEndsCleanlyAndNoJobStartsOnceItHasBegunToEnd) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const struct {
        const char* label;
        const char* path;
    } endings[] = {
        {"the application object is destroyed, then the process exits", "destroyed"},
        {"the process exits with its application object alive", "exit"},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.label);
        const auto [output, status] = testing::runShellCommand(
            std::string(exitJobsPathVariable) + "=" + ending.path + " timeout -k 5 60 " + testing::shellQuoted(self) +
            " --gtest_filter=PaintingWorkAtExitTest.EndsWithJobsHeld 2>&1");
        EXPECT_EQ(status, 0) << output;
        EXPECT_NE(output.find("[ RUN      ] PaintingWorkAtExitTest.EndsWithJobsHeld"), std::string::npos) << output;
        EXPECT_EQ(output.find("[  SKIPPED ]"), std::string::npos) << output;
    }
}

} // namespace
} // namespace velto
