#include "desktop/tests/canvas/CanvasTestSupport.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "desktop/text/VeltoMacRichBlocks.hpp"
#include "editor/editing/EditorTypingCommands.hpp"

namespace velto {
namespace {

using testing::CanvasServices;
using testing::CanvasWindow;

class CanvasImageArrivalsTest : public testing::CanvasTest {};

constexpr std::string_view destination = "https://example.com/a.png";
const std::string document = "Before ![remote](https://example.com/a.png) after.\n";

// An image cache that answers a placeholder and, the first time it is asked,
// reports the image as arrived from inside the lookup.
class ReportingCache final : public VeltoMacImageCache {
public:
    VeltoImageCacheAnswer image(std::string_view wanted, const std::optional<std::string>&, double,
                                VeltoRemoteImageAuthorization) override {
        ++lookups;
        if (const auto arrival = onRemoteArrival(); !reported && arrival) {
            reported = true;
            arrival(std::string(wanted));
        }
        return VeltoImageCacheAnswer::placeholderText("Loading…");
    }
    int lookups = 0;
    bool reported = false;
};

class ReportingBlocks final : public VeltoMacRichBlocks {
public:
    VeltoMacImageCache& imageCache() const override { return cache; }
    mutable ReportingCache cache;
};

TEST_F(CanvasImageArrivalsTest, EveryCanvasShowingTheImageLaysOutAgainWithoutParsing) {
    CanvasServices services;
    CanvasWindow first(services);
    CanvasWindow second(services);
    first.open(document);
    second.open(document);
    EXPECT_EQ(services.arrivals.liveCount(), 2u);
    const auto layouts = std::pair{first.canvas->layoutCount(), second.canvas->layoutCount()};
    const auto parses = std::pair{first.canvas->parseCount(), second.canvas->parseCount()};

    services.arrivals.report(std::string(destination));
    EXPECT_EQ(first.canvas->layoutCount(), layouts.first); // never inside the report
    services.scheduler().runDue();
    EXPECT_EQ(first.canvas->layoutCount(), layouts.first + 1);
    EXPECT_EQ(second.canvas->layoutCount(), layouts.second + 1);
    EXPECT_EQ(first.canvas->parseCount(), parses.first);
    EXPECT_EQ(second.canvas->parseCount(), parses.second);

    // Another destination changes nothing.
    services.arrivals.report("https://example.com/other.png");
    services.scheduler().runDue();
    EXPECT_EQ(first.canvas->layoutCount(), layouts.first + 1);
}

TEST_F(CanvasImageArrivalsTest, DestroyedCanvasesAreSkippedAndATwiceConfiguredCanvasIsToldOnce) {
    CanvasServices services;
    CanvasWindow kept(services);
    kept.open(document);
    kept.canvas->configure(kept.document->sharedEditPath());
    {
        CanvasWindow gone(services);
        gone.open(document);
    }
    EXPECT_EQ(services.arrivals.liveCount(), 1u);
    const auto layouts = kept.canvas->layoutCount();
    services.arrivals.report(std::string(destination));
    services.scheduler().runDue();
    EXPECT_EQ(kept.canvas->layoutCount(), layouts + 1);
}

TEST_F(CanvasImageArrivalsTest, ArrivalsFromOtherThreadsAndFromInsideALayoutWaitForALaterTurn) {
    CanvasServices services;
    CanvasWindow view(services);
    auto blocks = std::make_shared<ReportingBlocks>();
    services.arrivals.install(blocks->cache);
    auto& canvas = *view.canvas;
    canvas.appearance().setMeasurer(std::make_shared<VeltoMacTextMeasurer>(
        canvas.themeDefinition(), canvas.metrics(), std::nullopt, VeltoRemoteImageAuthorization::withheld, blocks));

    // The cache reports during the first layout's lookup: no nested layout.
    view.open(document);
    ASSERT_TRUE(blocks->cache.reported);
    const auto layouts = canvas.layoutCount();
    EXPECT_EQ(layouts, 1);
    services.scheduler().runDue();
    EXPECT_EQ(canvas.layoutCount(), layouts + 1);

    std::thread worker([&] { services.arrivals.report(std::string(destination)); });
    worker.join();
    EXPECT_EQ(canvas.layoutCount(), layouts + 1);
    services.scheduler().runDue();
    EXPECT_EQ(canvas.layoutCount(), layouts + 2);
}

// Rich blocks over an image cache whose later loads wait for the test to run
// them, loading a red 300 × 200 point picture.
class LaterBlocks final : public VeltoMacRichBlocks {
public:
    explicit LaterBlocks(CanvasServices& services)
        : cache([this](std::string_view, const std::optional<std::string>&,
                       const MarkdownImageLoader::Limits&) -> MarkdownImageLoadResult {
                    ++loads;
                    if (gate.valid()) {
                        decoding = true;
                        gate.wait_for(std::chrono::seconds(20)); // a hang guard only
                        decoding = false;
                    }
                    QImage red(300, 200, QImage::Format_ARGB32_Premultiplied);
                    red.fill(Qt::red);
                    return MarkdownLoadedImage{VeltoImage::bitmap(red), {300, 200}};
                },
                {}, [this](std::function<void()> job) { jobs.push_back(std::move(job)); },
                services.store.scheduler) {
        services.arrivals.install(cache);
    }
    VeltoMacImageCache& imageCache() const override { return cache; }
    void runJobs() {
        auto running = std::move(jobs);
        jobs.clear();
        for (auto& job : running) job();
    }

    mutable VeltoMacImageCache cache;
    std::vector<std::function<void()>> jobs;
    std::atomic<int> loads = 0;
    // When set, a load holds until it is released, with `decoding` true meanwhile.
    std::shared_future<void> gate;
    std::atomic<bool> decoding = false;
};

// A canvas whose measurer loads images later through `blocks`.
void loadLaterThrough(VeltoMacCanvasView& canvas, const std::shared_ptr<LaterBlocks>& blocks) {
    auto measurer = std::make_shared<VeltoMacTextMeasurer>(canvas.themeDefinition(), canvas.metrics(), std::nullopt,
                                                           VeltoRemoteImageAuthorization::withheld, blocks);
    measurer->setLoadsImagesLater(true);
    canvas.appearance().setMeasurer(std::move(measurer));
}

const std::string photoDocument = "Intro paragraph.\n\n![photo](big.png)\n\nAfter the photo.\n";

// The laid-out height in points of the line that holds `offset`.
double heightAt(const VeltoMacCanvasView& canvas, uint64_t offset) {
    for (const auto& line : canvas.layoutResultForTesting()->lines)
        if (line.sourceRange.lowerBound <= offset && offset < line.sourceRange.upperBound) return line.height / 65536.0;
    return 0;
}

TEST_F(CanvasImageArrivalsTest, APictureLoadedLaterShowsItsPlaceholderThenArrivesWithoutTheOtherBlocksLaidOutAgain) {
    CanvasServices services;
    CanvasWindow view(services);
    auto blocks = std::make_shared<LaterBlocks>(services);
    loadLaterThrough(*view.canvas, blocks);
    view.open(photoDocument);
    auto& canvas = *view.canvas;
    const uint64_t image = photoDocument.find("![");
    EXPECT_EQ(blocks->jobs.size(), 1u);
    EXPECT_EQ(blocks->loads, 0); // nothing decoded while laying out
    EXPECT_NE(heightAt(canvas, image), 200);

    // A key typed before the picture while it loads: the arrival finds it
    // where it moved to, and the blocks around it keep their lines.
    const std::string typed = "Typed ";
    canvas.applyEditPlan(EditorTypingCommands::literalReplacement(
        {0, 0}, std::vector<uint8_t>(typed.begin(), typed.end()), EditorSelection::caret(typed.size()),
        UndoCoalescingClass::typing));
    EXPECT_EQ(blocks->jobs.size(), 1u); // not asked twice
    const auto parses = canvas.parseCount();
    blocks->runJobs();
    services.scheduler().runDue();
    EXPECT_EQ(blocks->loads, 1);
    EXPECT_EQ(canvas.parseCount(), parses);
    EXPECT_EQ(heightAt(canvas, image + typed.size()), 200);
    EXPECT_EQ(canvas.layoutReuseForTesting().copiedCount(), 2u); // the intro and the closing paragraph
}

TEST_F(CanvasImageArrivalsTest, APaintNeitherWaitsForAPictureBeingDecodedNorDecodesOneItself) {
    CanvasServices services;
    CanvasWindow view(services);
    auto blocks = std::make_shared<LaterBlocks>(services);
    std::promise<void> release;
    blocks->gate = release.get_future().share();
    loadLaterThrough(*view.canvas, blocks);
    VeltoMacRichBlocks::standard()->clearRenderCache(); // renders are kept for the process
    view.open(photoDocument);
    auto& canvas = *view.canvas;
    ASSERT_EQ(blocks->jobs.size(), 1u);

    // The decode runs on a worker; a paint meanwhile draws the placeholder.
    auto running = std::move(blocks->jobs);
    blocks->jobs.clear();
    std::thread worker([&running] {
        for (auto& job : running) job();
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!blocks->decoding && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(blocks->decoding);
    canvas.grab();
    const bool decodingAfterPaint = blocks->decoding;
    release.set_value();
    worker.join();
    EXPECT_TRUE(decodingAfterPaint);
    EXPECT_TRUE(blocks->jobs.empty()); // the paint joined the load under way
    EXPECT_EQ(blocks->loads, 1);

    // Arrived: the picture, narrower than the column, is drawn from the
    // render the layout made, not loaded again at its own width.
    services.scheduler().runDue();
    const uint64_t image = photoDocument.find("![");
    ASSERT_EQ(heightAt(canvas, image), 200);
    canvas.grab();
    EXPECT_EQ(blocks->loads, 1);
    EXPECT_TRUE(blocks->jobs.empty());
}

// Rich blocks whose formulas and diagrams asked for later wait for the test
// to run their renders, on a clock that stands still so no render runs out
// of its time budget on a loaded machine.
struct HeldRenders {
    explicit HeldRenders(CanvasServices& services)
        : blocks(std::make_shared<VeltoMacRichBlocks>(
              [] { return uint64_t{0}; }, [this](std::function<void()> job) { jobs.push_back(std::move(job)); },
              services.store.scheduler)) {
        services.arrivals.install(*blocks);
    }
    void run() {
        auto running = std::move(jobs);
        jobs.clear();
        for (auto& job : running) job();
    }
    std::vector<std::function<void()>> jobs;
    std::shared_ptr<VeltoMacRichBlocks> blocks;
};

TEST_F(CanvasImageArrivalsTest, AFormulaRenderedLaterArrivesIntoItsBlockAloneAndTypingInItKeepsItsPicture) {
    CanvasServices services;
    CanvasWindow view(services);
    HeldRenders renders(services);
    auto& canvas = *view.canvas;
    auto measurer = std::make_shared<VeltoMacTextMeasurer>(canvas.themeDefinition(), canvas.metrics(), std::nullopt,
                                                           VeltoRemoteImageAuthorization::withheld, renders.blocks);
    measurer->setLoadsImagesLater(true);
    canvas.appearance().setMeasurer(measurer);
    VeltoMacRichBlocks::standard()->clearRenderCache();
    // Long enough to be rendered later.
    std::string sum = "\\frac{a}{b}";
    for (int term = 0; term < 30; ++term) sum += " + \\frac{x_{" + std::to_string(term) + "}}{2}";
    const std::string document = "Intro paragraph.\n\n$$" + sum + "$$\n\nAfter the formula.\n";
    const uint64_t formula = document.find("$$");
    view.open(document);
    ASSERT_EQ(renders.jobs.size(), 1u);
    const double standIn = heightAt(canvas, formula);
    canvas.grab(); // drawing joins the render under way
    EXPECT_EQ(renders.jobs.size(), 1u);
    EXPECT_EQ(renders.blocks->renderCacheCount(), 0u);

    // A key typed before the formula while it renders: the arrival finds it
    // where it moved to, and the blocks around it keep their lines.
    canvas.applyEditPlan(EditorTypingCommands::literalReplacement({0, 0}, {'x'}, EditorSelection::caret(1),
                                                                  UndoCoalescingClass::typing));
    const uint64_t moved = formula + 1;
    EXPECT_EQ(renders.jobs.size(), 1u);
    const auto parses = canvas.parseCount();
    renders.run();
    services.scheduler().runDue();
    services.scheduler().runDue();
    const double typeset = heightAt(canvas, moved);
    EXPECT_GT(typeset, standIn);
    EXPECT_EQ(canvas.parseCount(), parses);
    EXPECT_EQ(canvas.layoutReuseForTesting().copiedCount(), 2u); // the paragraphs around it

    // Typed into: the last picture keeps the block's place until the new one arrives.
    const uint64_t end = document.find("$$", formula + 2) + 1;
    canvas.applyEditPlan(EditorTypingCommands::literalReplacement(
        {end, end}, {'+', 'e'}, EditorSelection::caret(end + 2), UndoCoalescingClass::typing));
    EXPECT_EQ(renders.jobs.size(), 1u);
    EXPECT_EQ(heightAt(canvas, moved), typeset);
    const auto layouts = canvas.layoutCount();
    renders.run();
    services.scheduler().runDue();
    services.scheduler().runDue();
    EXPECT_EQ(renders.blocks->rendersUnderWayForTesting(), 0u);
    EXPECT_EQ(canvas.layoutCount(), layouts + 1);
}

} // namespace
} // namespace velto
