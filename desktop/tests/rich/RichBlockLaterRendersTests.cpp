#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "desktop/rich/MathTypesetter.hpp"
#include "desktop/rich/RichBlockLaterRenders.hpp"
#include "desktop/rich/mermaid/MermaidRenderer.hpp"
#include "desktop/tests/rich/RichBlocksTestSupport.hpp"
#include "platform/dispatch/ManualScheduler.hpp"

namespace velto {
namespace {

using testing::mathKind;
using testing::mermaidKind;
using Kind = VeltoMacRichBlocks::Kind;
using Rendered = VeltoMacRichBlocks::Rendered;

constexpr auto withheld = VeltoRemoteImageAuthorization::withheld;
constexpr auto screen = RichContentRenderMode::screen;

// Sources long enough to be rendered later: a sum of `terms` squares, a
// flowchart of `steps` steps.
std::string longFormula(int terms = 30) {
    std::string formula = "\\frac{a}{b}";
    for (int term = 0; term < terms; ++term) formula += " + x_{" + std::to_string(term) + "}^{2}";
    return formula;
}
std::string longFlowchart(int steps = 20) {
    std::string diagram = "graph TD\n";
    // Each step links to the next, so 20 steps give a chain from S0 to S20, whose last node has no
    // text of its own.
    for (int step = 0; step < steps; ++step)
        diagram += "S" + std::to_string(step) + "[Step " + std::to_string(step) + "] --> S" + std::to_string(step + 1) + "\n";
    return diagram;
}

// Jobs handed to the work queue, run when the test says.
struct HeldJobs {
    std::vector<std::function<void()>> jobs;
    // The returned function holds a pointer to this object, so HeldJobs must stay in place and
    // outlive whatever was given the function.
    VeltoMacImageCache::Work work() {
        return [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
    }
    // On a thread of their own, as the work queue runs them.
    void runOnWorker() {
        // Taken out first, so that a job that queues another adds to the emptied list, not to the
        // one being walked.
        auto running = std::move(jobs);
        jobs.clear();
        std::thread worker([&running] {
            for (auto& job : running) job();
        });
        // The worker refers to the local list, so it must end before this returns. Joining also
        // lets the test read what the jobs left without further locking.
        worker.join();
    }
};

class RichBlockLaterRendersTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureGuiApplication();
        // The process's first formula loads the fonts, which under the
        // sanitizers can take longer than a formula's whole time budget.
        blocks.render(mathKind("a"), 400, theme, withheld);
        // Drops the warm-up render, so each test starts with nothing cached.
        forget();
        blocks.setOnRenderArrival([this](const Kind& kind) { arrived.push_back(kind); });
    }
    void TearDown() override { blocks.clearRenderCache(); }
    // The typesetter and the Mermaid renderer keep caches of their own, shared by the whole
    // process. If one were left filled, a later render could be answered from it instead of being
    // made.
    void forget() {
        blocks.clearRenderCache();
        MathTypesetter::clearMemoryCache();
        MermaidRenderer::clearMemoryCache();
    }
    Rendered later(const Kind& kind) const {
        return blocks.render(kind, 400, theme, withheld, screen, VeltoImageDelivery::later(requester));
    }

    // The order of these members matters: blocks takes its work function from held and its
    // scheduler from mainQueue, so both must be built before it, and they are destroyed after it.
    HeldJobs held;
    std::shared_ptr<ManualScheduler> mainQueue = std::make_shared<ManualScheduler>();
    // A clock that stands still: the renders compared here never run out of
    // their time budget, however loaded the machine.
    VeltoMacRichBlocks blocks{[] { return uint64_t{0}; }, held.work(), mainQueue};
    // Stands for an asker that is still there; it lives as long as the test, so renders asked for
    // with it stay wanted.
    std::shared_ptr<const bool> requester = std::make_shared<const bool>(true);
    std::vector<Kind> arrived;
    const VeltoTheme& theme = testing::lightMaterialized();
};

TEST_F(RichBlockLaterRendersTest, AskedLaterAnEmptyPanelStandsInUntilTheRenderArrivesAsItWouldBeMadeNow) {
    const struct {
        const char* label;
        Kind kind;
        std::optional<std::string> panelLabel;
    } cases[] = {
        {"formula", mathKind(longFormula()), std::nullopt},
        {"diagram", mermaidKind(longFlowchart()), "mermaid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        forget();
        arrived.clear();
        const Rendered standIn = later(c.kind);
        EXPECT_TRUE(standIn.loading);
        EXPECT_FALSE(standIn.mathText || standIn.image || standIn.fallback);
        EXPECT_EQ(standIn.label, c.panelLabel);
        EXPECT_EQ(standIn.contentHeight, VeltoMacRichBlocks::minimumContentHeight);
        EXPECT_EQ(blocks.renderCacheCount(), 0u) << "nothing rendered on the asking thread";
        // A second ask for the same render joins the one already queued.
        later(c.kind);
        ASSERT_EQ(held.jobs.size(), 1u) << "one render for every asker";

        held.runOnWorker();
        EXPECT_TRUE(arrived.empty()) << "told on the main queue";
        mainQueue->runDue();
        ASSERT_EQ(arrived.size(), 1u);
        EXPECT_EQ(arrived.front(), c.kind);
        const Rendered made = later(c.kind);
        EXPECT_FALSE(made.loading);
        EXPECT_TRUE(held.jobs.empty());

        // Without this the direct render would come from the cache, and the worker's result would
        // be compared with itself.
        forget();
        const Rendered now = blocks.render(c.kind, 400, theme, withheld);
        EXPECT_EQ(made.contentHeight, now.contentHeight);
        EXPECT_EQ(made.label, now.label);
        EXPECT_EQ(made.fallback, now.fallback);
        EXPECT_EQ(static_cast<bool>(made.mathText), static_cast<bool>(now.mathText));
        EXPECT_EQ(made.mathFrameWidth, now.mathFrameWidth);
        // Asserted rather than expected, because the sizes below are read through both pointers.
        ASSERT_EQ(static_cast<bool>(made.image), static_cast<bool>(now.image));
        if (made.image) {
            EXPECT_EQ(made.image->size(), now.image->size());
        }
    }
}

// A later delivery permits waiting but does not force it: a short source is made on the asking
// thread, so the first answer is already complete and the work queue stays empty.
TEST_F(RichBlockLaterRendersTest, ShortSourcesRenderAtOnceEvenAskedLater) {
    const struct {
        const char* label;
        Kind kind;
    } cases[] = {
        {"formula", mathKind("\\frac{a}{b} + \\sqrt{x^2 + y^2}")},
        {"diagram", mermaidKind("graph TD\nA[Start] --> B{Choice}\nB --> C[One]\nB --> D[Two]")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Rendered made = later(c.kind);
        EXPECT_FALSE(made.loading);
        EXPECT_TRUE(made.mathText || made.image);
        EXPECT_TRUE(held.jobs.empty());
    }
}

// A worker's first render loads the fonts into its thread's own font cache
// within the render's time: a clock that runs a second a read while the
// first render reads it, then stands still, plays that render out of time.
TEST_F(RichBlockLaterRendersTest, ARenderThatRanOutOfTimeOnAWorkerIsMadeAgainNotKept) {
    const struct {
        const char* label;
        Kind kind;
    } cases[] = {
        {"formula", mathKind(longFormula())},
        {"diagram", mermaidKind(longFlowchart())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        forget();
        // Shared and atomic because both the worker and the test thread read the clock. Successive
        // reads give 0, 1, 2 and 3 seconds, then 3 for good, so two early reads are already
        // further apart than the 0.1 and 0.25 seconds of the math and Mermaid screen presets.
        auto reads = std::make_shared<std::atomic<uint64_t>>(0);
        const uint64_t second = 1'000'000'000;
        const VeltoMacRichBlocks slowFirst{[reads, second] { return std::min<uint64_t>(reads->fetch_add(1), 3) * second; },
                                           held.work(), mainQueue};
        slowFirst.render(c.kind, 400, theme, withheld, screen, VeltoImageDelivery::later(requester));
        held.runOnWorker();
        // Asked without a later delivery, so the answer has to be a finished render. Had the
        // timed-out one been kept, it would show up here as a fallback.
        const Rendered made = slowFirst.render(c.kind, 400, theme, withheld);
        EXPECT_GT(reads->load(), 3u) << "the first render read the clock past its budget";
        EXPECT_FALSE(made.loading);
        EXPECT_FALSE(made.fallback) << (made.failure ? made.failure->message : std::string("no failure"));
        EXPECT_TRUE(made.mathText || made.image);
    }
    forget();
}

TEST_F(RichBlockLaterRendersTest, AnAskerThatNeedsItNowMakesARenderStillWaitingForItsTurn) {
    const Kind formula = mathKind(longFormula());
    later(formula);
    ASSERT_EQ(held.jobs.size(), 1u);
    // The job is queued but not running, so this asker does not wait for it: the render is made
    // within this call, and nothing is under way afterwards.
    const Rendered now = blocks.render(formula, 400, theme, withheld);
    EXPECT_FALSE(now.loading);
    EXPECT_TRUE(now.mathText);
    EXPECT_EQ(blocks.rendersUnderWayForTesting(), 0u);
    held.runOnWorker(); // finds it made
    mainQueue->runDue();
    EXPECT_EQ(arrived, std::vector<Kind>{formula}) << "told once, for those that asked later";
}

TEST_F(RichBlockLaterRendersTest, NoRenderIsMadeForAskersThatAreGone) {
    auto gone = std::make_shared<const bool>(true);
    blocks.render(mathKind(longFormula()), 400, theme, withheld, screen, VeltoImageDelivery::later(gone));
    // Lets go of the test's only reference before the job runs. The job still runs but finds
    // nobody to render for, so it leaves no cache entry and no arrival.
    gone.reset();
    held.runOnWorker();
    mainQueue->runDue();
    EXPECT_TRUE(arrived.empty());
    EXPECT_EQ(blocks.renderCacheCount(), 0u);
    EXPECT_EQ(blocks.rendersUnderWayForTesting(), 0u);
}

// Drives RichBlockLaterRenders directly, with a render that blocks on a gate, so that the second
// asker surely comes while the first render is running.
TEST_F(RichBlockLaterRendersTest, AnAskerThatNeedsItNowWaitsForARenderRunning) {
    RichBlockLaterRenders renders(held.work(), mainQueue);
    const VeltoMacRichBlocks::RenderKey key{mathKind("x"), 400, theme.cacheIdentity, withheld, screen};
    std::promise<void> release;
    std::atomic<bool> running = false;
    // share() makes the gate copyable, which a plain future is not; a callable kept in a
    // std::function has to be.
    renders.later(key, requester, [&running, gate = release.get_future().share()] {
        running = true;
        gate.wait_for(std::chrono::seconds(20)); // a hang guard only
        Rendered made;
        made.contentHeight = 42;
        return made;
    });
    // Taken out by hand because runOnWorker joins its thread, which would block here until the
    // gate opens.
    auto job = std::move(held.jobs.front());
    held.jobs.clear();
    std::thread worker(job);
    while (!running) std::this_thread::yield();
    // On a thread of its own, since now is expected to block until the worker is done.
    auto asked = std::async(std::launch::async, [&] {
        return renders.now(key, [] {
            ADD_FAILURE() << "rendered twice";
            return Rendered{};
        });
    });
    // A timeout means the asker is still waiting. A slow machine only makes that likelier, so the
    // short wait cannot cause a false failure.
    EXPECT_EQ(asked.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // Must come before the join, or the worker would sit out its 20-second guard.
    release.set_value();
    worker.join();
    const auto answer = asked.get();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->contentHeight, 42);
    // With the render finished there is nothing to wait for or take over, so the answer is empty.
    EXPECT_FALSE(renders.now(key, [] { return Rendered{}; })) << "nothing under way any more";
}

} // namespace
} // namespace velto
