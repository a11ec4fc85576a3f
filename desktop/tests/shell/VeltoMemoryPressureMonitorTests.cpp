/*
 * Checks how optional caches are emptied under memory pressure. releaseOptionalCaches() calls the
 * five slots of a VeltoOptionalCaches in order and then posts one notification, which the first
 * test records in a log. Two more tests call slots of the standard set and look at the
 * process-wide caches behind them. The last covers a pressure source whose trigger cannot be set
 * up.
 */
#include "desktop/shell/VeltoMemoryPressureMonitor.hpp"

#include <gtest/gtest.h>

#include "desktop/rich/MathTypesetMemoryCache.hpp"
#include "desktop/text/VeltoMacRichBlocks.hpp"
#include "platform/dispatch/ManualScheduler.hpp"

namespace velto {
namespace {

TEST(VeltoMemoryPressureMonitor, PostsOnceAfterEmptyingEveryCacheInOrder) {
    NotificationCenter center(MainQueue(std::make_shared<ManualScheduler>()));
    std::vector<std::string> log;
    // Captures log by reference but name by value, because the parameter is gone by the time the
    // slot runs.
    const auto noting = [&](const char* name) { return [&log, name] { log.emplace_back(name); }; };
    const VeltoOptionalCaches caches{noting("mermaid"), noting("math"), noting("images"), noting("remote images"),
                                     noting("rich blocks")};
    // Delivery on the posting thread puts "posted" in the log before releaseOptionalCaches()
    // returns, so its place after the five slots can be checked without running the scheduler.
    const NotificationToken token = center.addObserver(
        VeltoMemoryPressureMonitor::didReleaseOptionalCachesNotification, nullptr,
        NotificationCenter::Delivery::postingThread, [&](const Notification& notification) {
            EXPECT_EQ(notification.object, nullptr);
            log.emplace_back("posted");
        });

    VeltoMemoryPressureMonitor::releaseOptionalCaches(caches, center);
    // The second call must empty and post again in full, giving twelve entries: a release is not a
    // one-time event.
    VeltoMemoryPressureMonitor::releaseOptionalCaches(caches, center);
    const std::vector<std::string> once{"mermaid", "math", "images", "remote images", "rich blocks", "posted"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(log, twice);
}

TEST(VeltoMemoryPressureMonitor, TheStandardMathSlotEmptiesTheMathCache) {
    MathTypesetCacheKey key;
    key.source = "x";
    MathTypesetMemoryCache::shared().insert(nullptr, "", key, 1, 10);
    // Shows that the entry really went in; without it the count of 0 below would prove nothing.
    ASSERT_TRUE(MathTypesetMemoryCache::shared().contains(key));
    VeltoOptionalCaches::standard().typesetMath();
    EXPECT_EQ(MathTypesetMemoryCache::shared().count(), 0u);
}

TEST(VeltoMemoryPressureMonitor, TheStandardImagesSlotEmptiesTheSharedImageCache) {
    VeltoMacImageCache& cache = VeltoMacRichBlocks::standard()->imageCache();
    cache.image("unsaved.png", std::nullopt, 10, VeltoRemoteImageAuthorization::withheld);
    ASSERT_EQ(cache.entryCountForTesting(), 1u);
    VeltoOptionalCaches::standard().images();
    EXPECT_EQ(cache.entryCountForTesting(), 0u);
}

TEST(MemoryPressureSource, ARefusedTriggerNeverFires) {
    // Declared before both sources, so it outlives the callbacks that refer to it.
    int fired = 0;
    {
        const MemoryPressureSource source(MainQueue(std::make_shared<ManualScheduler>()), [&] { ++fired; },
                                          "/nonexistent/pressure");
        EXPECT_FALSE(source.isWatching());
    }
    // The kernel's own file: accepted where the kernel allows it, and the
    // watching thread stops with the source.
    const MemoryPressureSource standard(MainQueue(std::make_shared<ManualScheduler>()), [&] { ++fired; });
    EXPECT_EQ(fired, 0);
}

} // namespace
} // namespace velto
