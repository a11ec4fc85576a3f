#include "desktop/tests/canvas/CanvasTestSupport.hpp"

#include <thread>

#include "desktop/text/VeltoMacRichBlocks.hpp"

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

} // namespace
} // namespace velto
