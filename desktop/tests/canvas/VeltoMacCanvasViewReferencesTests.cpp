#include <gtest/gtest.h>

#include <string>

#include "desktop/tests/canvas/CanvasTestSupport.hpp"

namespace velto::testing {
namespace {

class CanvasReferencesTest : public CanvasTest {
protected:
    CanvasServices services;

    // Runs discovery steps until no timer is pending; answers their number.
    int runSteps(VeltoMacCanvasView& canvas) {
        int steps = 0;
        while (canvas.referenceDiscoveryPendingForTesting() && steps < 1000) {
            services.scheduler().runDue();
            ++steps;
        }
        return steps;
    }
};

TEST_F(CanvasReferencesTest, ResolvedOrSettledLabelsStartNoTimer) {
    CanvasWindow view(services);
    view.open("See [a][near] and [b][nowhere].\n\n[near]: https://example.com\n");
    // The opening window reached the end: one label resolved, the other settled.
    EXPECT_TRUE(view.canvas->referenceDemandForTesting().empty());
    EXPECT_FALSE(view.canvas->referenceDiscoveryPendingForTesting());
}

TEST_F(CanvasReferencesTest, AFarDefinitionResolvesAfterOneStepPerWindow) {
    CanvasWindow view(services);
    const std::string text = "See [a][far].\n\n" + fillerParagraphs(5 * 65536) + "[far]: https://example.com/far\n";
    view.open(text);
    VeltoMacCanvasView& canvas = *view.canvas;
    EXPECT_EQ(canvas.referenceDemandForTesting(), (std::set<std::string>{"far"}));
    const uint64_t start = canvas.referenceFrontierForTesting();
    ASSERT_LT(start, text.size());
    // Each step scans one window; the band is parsed again as soon as the
    // label resolves, which empties the demand.
    int steps = 0;
    while (!canvas.referenceDemandForTesting().empty() && steps < 100) {
        EXPECT_TRUE(canvas.referenceDiscoveryPendingForTesting());
        const uint64_t before = canvas.referenceFrontierForTesting();
        canvas.referenceDiscoveryDidFire();
        EXPECT_LE(canvas.referenceFrontierForTesting() - before, 65536u + 1024u);
        ++steps;
    }
    const int windows = static_cast<int>((text.size() - start + 65535) / 65536);
    EXPECT_GE(steps, windows - 1);
    EXPECT_LE(steps, windows);
    EXPECT_TRUE(canvas.referenceDemandForTesting().empty());
    EXPECT_FALSE(canvas.referenceDiscoveryPendingForTesting());
}

TEST_F(CanvasReferencesTest, AnUndefinedLabelIsScannedForOnceThenSettled) {
    CanvasWindow view(services);
    const std::string text = "See [a][missing].\n\n" + fillerParagraphs(3 * 65536);
    view.open(text);
    VeltoMacCanvasView& canvas = *view.canvas;
    EXPECT_EQ(canvas.referenceDemandForTesting(), (std::set<std::string>{"missing"}));
    runSteps(canvas);
    EXPECT_EQ(canvas.referenceFrontierForTesting(), text.size());
    EXPECT_TRUE(canvas.referenceDemandForTesting().empty());
    EXPECT_FALSE(canvas.referenceDiscoveryPendingForTesting());
}

TEST_F(CanvasReferencesTest, FinishingCompletesDiscoveryAtOnce) {
    CanvasWindow view(services);
    view.open("See [a][far].\n\n" + fillerParagraphs(4 * 65536) + "[far]: https://example.com/far\n");
    view.canvas->finishReferenceDiscoveryForTesting();
    EXPECT_TRUE(view.canvas->referenceDemandForTesting().empty());
    EXPECT_FALSE(view.canvas->referenceDiscoveryPendingForTesting());
}

} // namespace
} // namespace velto::testing
