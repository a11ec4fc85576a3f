/*
 * Pins down the memory caches of rendered formulas and diagrams, mostly through the math one:
 * which insertions are refused, what is evicted to fit a limit, what tells keys apart, how cost is
 * computed and when a result counts as a success. The limit comes with each insertion, not with
 * the cache, so a later call can squeeze what earlier ones stored. Recency runs on a clock that
 * the tests read directly: a stored insertion or a hit advances it by one, while a refusal, a miss
 * or emptying leaves it alone.
 */
#include "desktop/rich/MathTypesetMemoryCache.hpp"
#include "desktop/rich/MathTypesetResult.hpp"
#include "desktop/rich/MermaidImageMemoryCache.hpp"
#include "desktop/rich/MermaidImageResult.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>

namespace velto {
namespace {

// Everything but the source is fixed, so two calls with one source give equal keys and a test can
// change a single field. Text scale and font size are kept as the bit patterns of their doubles.
MathTypesetCacheKey keyOf(std::string source) {
    MathTypesetCacheKey key;
    key.source = std::move(source);
    key.themeIdentity = {"velto-light", 1};
    key.textScaleBits = std::bit_cast<uint64_t>(1.0);
    key.fontSizeBits = std::bit_cast<uint64_t>(20.0);
    key.display = true;
    key.markdownLimits = MarkdownLimits::standard();
    key.rendererVersion = 2;
    return key;
}

std::shared_ptr<const VeltoAttributedLine> textOf(std::u16string_view text) {
    return std::make_shared<const VeltoAttributedLine>(text, VeltoTextAttributes{});
}

// The cost is given by the caller, not worked out from the text, so tests can use small round
// numbers. The description carries the source, which shows later whose entry a lookup returned.
void insert(MathTypesetMemoryCache& cache, const std::string& source, int64_t cost, int64_t limit) {
    cache.insert(textOf(u"x"), "Math: " + source, keyOf(source), cost, limit);
}

// All rows run against one cache, so the clock of 1 and total of 5 left by "a" must survive every
// refusal. A cost of 11 under a limit of 10 could not fit even in an empty cache, so nothing may
// be evicted for it.
TEST(RenderedBlockMemoryCacheTest, RefusedInsertionsChangeNothingNotEvenTheClock) {
    MathTypesetMemoryCache cache;
    insert(cache, "a", 5, 10);
    const struct {
        const char* label;
        int64_t cost;
        int64_t limit;
    } refusals[] = {
        {"limit 0", 1, 0}, {"negative limit", 1, -5},  {"cost 0", 0, 10},
        {"negative cost", -1, 10}, {"cost above the limit", 11, 10},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.label);
        insert(cache, "b", refusal.cost, refusal.limit);
        EXPECT_EQ(cache.clock(), 1u);
        EXPECT_EQ(cache.count(), 1u);
        EXPECT_EQ(cache.totalCost(), 5);
        EXPECT_FALSE(cache.contains(keyOf("b")));
    }
}

TEST(RenderedBlockMemoryCacheTest, InsertionsEvictTheLeastRecentlyUsedToFitTheirLimit) {
    {
        SCOPED_TRACE("an entry at exactly the limit evicts all others");
        MathTypesetMemoryCache cache;
        insert(cache, "a", 3, 100);
        insert(cache, "b", 4, 100);
        insert(cache, "c", 10, 10);
        EXPECT_EQ(cache.count(), 1u);
        EXPECT_TRUE(cache.contains(keyOf("c")));
        EXPECT_EQ(cache.totalCost(), 10);
    }
    {
        SCOPED_TRACE("re-insertion replaces and counts once");
        MathTypesetMemoryCache cache;
        insert(cache, "a", 6, 10);
        // Counting the old entry as well would give 6 + 7 = 13, over the limit of 10. Replacing it
        // leaves 7.
        cache.insert(textOf(u"y"), "second", keyOf("a"), 7, 10);
        EXPECT_EQ(cache.count(), 1u);
        EXPECT_EQ(cache.totalCost(), 7);
        EXPECT_EQ(cache.value(keyOf("a"))->accessibilityDescription, "second");
    }
    {
        SCOPED_TRACE("a hit on A makes B the next to go");
        MathTypesetMemoryCache cache;
        insert(cache, "A", 3, 9);
        insert(cache, "B", 3, 9);
        insert(cache, "C", 3, 9);
        // The hit moves A from tick 1 to tick 4, which leaves B, at tick 2, the oldest. The cache
        // is full at 9, so D's cost of 3 needs exactly one eviction.
        ASSERT_TRUE(cache.value(keyOf("A")));
        insert(cache, "D", 3, 9);
        EXPECT_TRUE(cache.contains(keyOf("A")));
        EXPECT_FALSE(cache.contains(keyOf("B")));
        EXPECT_TRUE(cache.contains(keyOf("C")));
        EXPECT_TRUE(cache.contains(keyOf("D")));
        EXPECT_EQ(cache.totalCost(), 9);
        // Four insertions and one hit; the contains calls above do not count as uses.
        EXPECT_EQ(cache.clock(), 5u);
    }
    {
        SCOPED_TRACE("a smaller limit evicts entries stored under a larger one");
        MathTypesetMemoryCache cache;
        insert(cache, "a", 50, 100);
        insert(cache, "b", 40, 100);
        // 50 + 40 + 5 = 95 is over the new limit of 50. Dropping "a", the oldest, leaves 45, so
        // "b" may stay.
        insert(cache, "c", 5, 50);
        EXPECT_FALSE(cache.contains(keyOf("a")));
        EXPECT_TRUE(cache.contains(keyOf("b")));
        EXPECT_EQ(cache.totalCost(), 45);
    }
}

TEST(RenderedBlockMemoryCacheTest, EmptyingKeepsTheClockSoLaterEntriesAreNewer) {
    MathTypesetMemoryCache cache;
    insert(cache, "a", 2, 10);
    insert(cache, "b", 2, 10);
    cache.removeAll();
    EXPECT_EQ(cache.totalCost(), 0);
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_FALSE(cache.value(keyOf("a")));
    EXPECT_EQ(cache.clock(), 2u);
    // The clock goes on from 2: c gets tick 3 and d tick 4. The hit below then lifts c to 5, which
    // makes d the one to go when e needs room.
    insert(cache, "c", 2, 4);
    insert(cache, "d", 2, 4);
    EXPECT_EQ(cache.clock(), 4u);
    ASSERT_TRUE(cache.value(keyOf("c")));
    insert(cache, "e", 2, 4); // d is the oldest now
    EXPECT_TRUE(cache.contains(keyOf("c")));
    EXPECT_FALSE(cache.contains(keyOf("d")));
}

// A font size of 20.000000001 already makes another key: the bits are compared, with no tolerance.
TEST(RenderedBlockMemoryCacheTest, KeysDifferingInOneFieldAreDifferentEntries) {
    const struct {
        const char* label;
        std::function<void(MathTypesetCacheKey&)> change;
    } cases[] = {
        {"font size bits", [](MathTypesetCacheKey& k) { k.fontSizeBits = std::bit_cast<uint64_t>(20.000000001); }},
        {"font size of negative zero", [](MathTypesetCacheKey& k) { k.fontSizeBits = std::bit_cast<uint64_t>(-0.0); }},
        {"renderer version", [](MathTypesetCacheKey& k) { k.rendererVersion = 3; }},
        {"budget mode", [](MathTypesetCacheKey& k) { k.renderLimits.mode = RichContentRenderMode::quickLook; }},
        {"display", [](MathTypesetCacheKey& k) { k.display = false; }},
        {"theme revision", [](MathTypesetCacheKey& k) { k.themeIdentity.revision = 2; }},
        {"markdown limits", [](MathTypesetCacheKey& k) { k.markdownLimits.maximumLaTeXBytes += 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        MathTypesetMemoryCache cache;
        MathTypesetCacheKey other = keyOf("x");
        c.change(other);
        EXPECT_NE(other, keyOf("x"));
        insert(cache, "x", 1, 10);
        // Looked up before it is inserted, to show that the entry for "x" does not answer for it;
        // the insertion that follows must then add an entry rather than replace one.
        EXPECT_FALSE(cache.value(other));
        cache.insert(textOf(u"z"), "other", other, 1, 10);
        EXPECT_EQ(cache.count(), 2u);
        EXPECT_EQ(cache.value(keyOf("x"))->accessibilityDescription, "Math: x");
    }

    MermaidImageMemoryCache images;
    MermaidImageCacheKey screen;
    screen.source = "graph TD; A-->B";
    MermaidImageCacheKey pdf = screen;
    pdf.renderLimits.mode = RichContentRenderMode::pdf;
    // A null image is stored like any other value, so contains, not the value itself, tells
    // whether the entry is there.
    images.insert(nullptr, screen, 1, 10);
    EXPECT_TRUE(images.contains(screen));
    EXPECT_FALSE(images.contains(pdf));
}

// The cost is the source's bytes plus 128 for each unit of the second argument and 4096 for each
// of the third: 2 + 3 * 128 + 4096 = 4482. The third and fifth rows overflow in a product. In the
// fourth both products fit and only their sum overflows. Each time the result stays at the largest
// value instead of wrapping.
TEST(RenderedBlockMemoryCacheTest, MathCostSaturatesAtEveryStep) {
    constexpr int64_t largest = std::numeric_limits<int64_t>::max();
    EXPECT_EQ(MathTypesetMemoryCache::cost("ab", 3, 1), 2 + 384 + 4096);
    EXPECT_EQ(MathTypesetMemoryCache::cost("", 0, 0), 0);
    EXPECT_EQ(MathTypesetMemoryCache::cost("ab", largest / 64, 0), largest);
    EXPECT_EQ(MathTypesetMemoryCache::cost("ab", largest / 128, largest / 4096), largest);
    EXPECT_EQ(MathTypesetMemoryCache::cost("ab", 0, largest), largest);
}

// One detail makes a math result fail even though it has text. A Mermaid result without an image
// fails even with no diagnostics, so an empty list alone does not mean success there.
TEST(RenderedBlockMemoryCacheTest, ResultsSucceedOnlyWithoutDetailsAndMermaidOnlyWithAnImage) {
    const RichContentDiagnostic detail{"KX-LIM-014", "Math render was cancelled", MarkdownSourceRange::zero, 5, 4};
    const MathTypesetResult failed(textOf(u"x"), {detail}, "", false);
    EXPECT_FALSE(failed.succeeded());
    ASSERT_EQ(failed.diagnostics.size(), 1u);
    EXPECT_EQ(failed.diagnostics[0], "KX-LIM-014: Math render was cancelled (observed 5, allowed 4).");
    EXPECT_TRUE(MathTypesetResult(textOf(u"x"), {}, "", true).succeeded());

    const MermaidImageResult imageless(nullptr, {}, "", false);
    EXPECT_FALSE(imageless.succeeded());
    EXPECT_TRUE(imageless.diagnostics.empty());
}

// The threads work on the same 50 keys, 7 apart, so they replace and evict each other's entries.
// Costs run from 1 to 3 under a limit of 40, so none of the 400 insertions is refused and each
// advances the clock; hits add an amount that depends on timing, hence a lower bound.
TEST(RenderedBlockMemoryCacheTest, ConcurrentInsertionsKeepTheTotalExact) {
    MathTypesetMemoryCache cache;
    const auto work = [&cache](int offset) {
        for (int i = 0; i < 200; ++i) {
            insert(cache, std::to_string((i + offset) % 50), 1 + i % 3, 40);
            cache.value(keyOf(std::to_string(i % 50)));
        }
    };
    std::thread first(work, 0);
    std::thread second(work, 7);
    first.join();
    second.join();
    EXPECT_LE(cache.totalCost(), 40);
    EXPECT_GE(cache.clock(), 400u);
}

} // namespace
} // namespace velto
