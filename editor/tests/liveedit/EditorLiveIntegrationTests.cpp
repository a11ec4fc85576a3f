/*
 * Checks, with hand-computed numbers, the arithmetic that carries offsets, selections and ranges
 * across a change made outside the editor. Plans are first built straight from region lists to
 * compare their transform and derived spans; integrate must then produce such plans from one
 * external change and an optional local one. The last test covers the region-list functions
 * collides, replayRegions and mapOffset. Ranges are half-open, and a region's new range is counted
 * in the text where the regions before it are already applied.
 */
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "editor/liveedit/EditorLiveIntegration.hpp"
#include "editor/liveedit/EditorLiveRegionList.hpp"
#include "editor/tests/liveedit/LiveEditTestSupport.hpp"

namespace velto {
namespace {

using testing::change;
using Region = EditorLiveIntegrationRegion;

TEST(EditorLiveIntegrationTests, OffsetsMoveThroughTheRegions) {
    struct Case {
        const char* label;
        std::vector<Region> regions;
        std::vector<std::pair<uint64_t, uint64_t>> offsets;
    };
    // Inside a region an offset keeps its distance from the start, up to the new length: 15 is 5
    // into [10, 20) but clamps to 12. Past a region it moves by the summed length changes: 12
    // becomes 12 - 2 + 3 = 13 in the two-region case. An offset right at an insertion stays before
    // the new bytes.
    const std::vector<Case> cases = {
        {"a growing region", {{{10, 13}, {10, 15}}}, {{9, 9}, {10, 10}, {11, 11}, {13, 15}, {20, 22}}},
        {"a shrinking region clamps to the new length", {{{10, 20}, {10, 12}}}, {{15, 12}, {20, 12}, {21, 13}}},
        {"an insertion", {{{10, 10}, {10, 14}}}, {{10, 10}, {11, 15}}},
        {"no regions", {}, {{0, 0}, {77, 77}}},
        {"two regions", {{{2, 4}, {2, 2}}, {{8, 9}, {6, 10}}}, {{3, 2}, {8, 6}, {9, 10}, {12, 13}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        const EditorLiveIntegrationPlan plan(std::nullopt, test.regions);
        for (auto [offset, expected] : test.offsets) EXPECT_EQ(plan.transform(offset), expected) << offset;
    }

    const EditorLiveIntegrationPlan plan(std::nullopt, ByteRange{10, 13}, ByteRange{10, 15});
    EXPECT_EQ(plan.transform(EditorSelection(30, 5)), EditorSelection(32, 5));
    EXPECT_EQ(plan.transform(EditorSelection(5, 30), 99), EditorSelection(5, 32));
    EXPECT_EQ(plan.transform(13, 0), 15u);

    const EditorLiveIntegrationPlan shrinking(std::nullopt, {Region{{0, 100}, {0, 0}}});
    EXPECT_EQ(shrinking.transform(100), 0u);
    // Each region removes 100 bytes, so 150 would land at -50; this must come back as an error and
    // not as a wrapped unsigned value.
    const EditorLiveIntegrationPlan impossible(std::nullopt, {Region{{0, 100}, {0, 0}}, Region{{0, 100}, {0, 0}}});
    EXPECT_EQ(impossible.transform(150), std::unexpected(EditorLiveIntegrationError::arithmeticOverflow));
}

TEST(EditorLiveIntegrationTests, PlansDeriveTheirSpans) {
    const EditorLiveIntegrationPlan empty(std::nullopt, std::vector<Region>{});
    EXPECT_EQ(empty.externalRangeInCurrentDocument, ByteRange(0, 0));
    EXPECT_EQ(empty.changedRangeInCombinedDocument, ByteRange(0, 0));

    // Each span runs from the first region's start to the last one's end, so the untouched bytes
    // between the regions count as part of it.
    const EditorLiveIntegrationPlan spans(std::nullopt, {Region{{3, 5}, {3, 4}}, Region{{9, 12}, {8, 20}}});
    EXPECT_EQ(spans.externalRangeInCurrentDocument, ByteRange(3, 12));
    EXPECT_EQ(spans.changedRangeInCombinedDocument, ByteRange(3, 20));

    const EditorLiveIntegrationPlan single(std::nullopt, ByteRange{4, 6}, ByteRange{4, 9});
    EXPECT_EQ(single.regions, (std::vector{Region{{4, 6}, {4, 9}}}));
}

TEST(EditorLiveIntegrationTests, IntegratesOneExternalAndOneLocalChange) {
    using EditorLiveEdits::integrate;
    const EditorLiveExternalChange insertionAt8{{8, 8}, 3};

    // Two insertions at the same offset have no defined order, so they are refused.
    EXPECT_EQ(integrate(insertionAt8, change(8, 8, 8, 2 + 8)),
              std::unexpected(EditorLiveIntegrationError::overlap));

    // Here an insertion at the start of a local replacement is accepted and goes in front of it,
    // although collides counts that pair as a collision. Both ranges of the local change move by
    // 3.
    const auto after = integrate(insertionAt8, change(8, 12, 8, 10));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->rebasedLocalChange, change(11, 15, 11, 13));
    EXPECT_EQ(after->externalRangeInCurrentDocument, ByteRange(8, 8));
    EXPECT_EQ(after->changedRangeInCombinedDocument, ByteRange(8, 11));

    // The local change turns 4 bytes into 1, so the external insertion at 8 sits at 5 in the
    // current text.
    const auto before = integrate(insertionAt8, change(4, 8, 4, 5));
    ASSERT_TRUE(before);
    EXPECT_EQ(before->rebasedLocalChange, change(4, 8, 4, 5));
    EXPECT_EQ(before->externalRangeInCurrentDocument, ByteRange(5, 5));
    EXPECT_EQ(before->changedRangeInCombinedDocument, ByteRange(5, 8));
    EXPECT_EQ(before->transform(9), 12u);

    EXPECT_EQ(integrate({{5, 9}, 2}, change(7, 12, 7, 7)), std::unexpected(EditorLiveIntegrationError::overlap));

    const auto alone = integrate({{5, 9}, 2}, std::nullopt);
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->rebasedLocalChange, std::nullopt);
    EXPECT_EQ(alone->regions, (std::vector{Region{{5, 9}, {5, 7}}}));

    // The new end would be 5 + UINT64_MAX, which does not fit in 64 bits.
    EXPECT_EQ(integrate({{5, 9}, UINT64_MAX}, std::nullopt),
              std::unexpected(EditorLiveIntegrationError::arithmeticOverflow));
}

TEST(EditorLiveIntegrationTests, RegionListRules) {
    using EditorLiveEdits::collides;
    struct Case {
        ByteRange a;
        ByteRange b;
        bool collide;
    };
    // Ranges that only touch do not collide. An empty range collides at the start of another range
    // or inside it, but not at its end, and two empty ones collide only at the same offset.
    const std::vector<Case> cases = {
        {{3, 6}, {6, 9}, false}, {{3, 7}, {6, 9}, true}, {{6, 6}, {6, 9}, true}, {{6, 6}, {3, 6}, false},
        {{4, 4}, {3, 6}, true},  {{5, 5}, {5, 5}, true}, {{5, 5}, {6, 6}, false},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(collides(test.a, test.b), test.collide) << test.a.lowerBound << ".." << test.a.upperBound;
        EXPECT_EQ(collides(test.b, test.a), test.collide);
    }

    // The length changes are -2, +3 and +4. The last region therefore starts at 10 - 2 + 3 = 11,
    // and its old end 11 maps to 11 + 5 = 16.
    const std::vector<EditorLiveExternalChange> changes = {{{2, 4}, 0}, {{4, 4}, 3}, {{10, 11}, 5}};
    const auto regions = EditorLiveEdits::replayRegions(changes);
    ASSERT_TRUE(regions);
    EXPECT_EQ(*regions, (std::vector<Region>{{{2, 4}, {2, 2}}, {{4, 4}, {2, 5}}, {{10, 11}, {11, 16}}}));
    EXPECT_EQ(EditorLiveEdits::mapOffset(*regions, 3), 2u);
    EXPECT_EQ(EditorLiveEdits::mapOffset(*regions, 4), 2u);
    EXPECT_EQ(EditorLiveEdits::mapOffset(*regions, 5), 6u);
    EXPECT_EQ(EditorLiveEdits::mapOffset(*regions, 11), 16u);

    // The second change starts at 7, before the first one ends at 8.
    const std::vector<EditorLiveExternalChange> unordered = {{{5, 8}, 1}, {{7, 9}, 1}};
    EXPECT_EQ(EditorLiveEdits::replayRegions(unordered), std::unexpected(EditorLiveIntegrationError::invalidReplay));
}

} // namespace
} // namespace velto
