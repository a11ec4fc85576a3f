/*
 * Turns external changes into regions that pair old ranges with new ones, and carries offsets
 * across such a list. Both functions walk the list once from the front and keep a running sum of
 * size changes, so the regions must be in ascending order.
 */
#include "editor/liveedit/EditorLiveRegionList.hpp"

#include <algorithm>
#include <optional>

#include "editor/liveedit/LiveEditArithmetic.hpp"

namespace velto::EditorLiveEdits {

std::expected<std::vector<ReplayRegion>, EditorLiveIntegrationError>
replayRegions(std::span<const EditorLiveExternalChange> changes) {
    std::vector<ReplayRegion> regions;
    regions.reserve(changes.size());
    int64_t sizeChanges = 0;
    uint64_t previousEnd = 0;
    for (const EditorLiveExternalChange& change : changes) {
        // Comparing with < lets a change start right at the end of the previous one; only a
        // reversed range or a step back is refused.
        if (change.baseRange.lowerBound > change.baseRange.upperBound || change.baseRange.lowerBound < previousEnd) {
            return std::unexpected(EditorLiveIntegrationError::invalidReplay);
        }
        previousEnd = change.baseRange.upperBound;
        // The start uses the sum before this change is added to it. Changes [10, 14) with 6 bytes
        // and [20, 20) with 3 give new ranges [10, 16) and [22, 25).
        const auto start = LiveEditArithmetic::moved(change.baseRange.lowerBound, sizeChanges);
        const auto end = start ? LiveEditArithmetic::sum(*start, change.replacementByteCount) : std::nullopt;
        if (!end || !LiveEditArithmetic::addSizeChange(sizeChanges, change.replacementByteCount, change.baseRange.count()))
            return std::unexpected(EditorLiveIntegrationError::arithmeticOverflow);
        regions.push_back({change.baseRange, {*start, *end}});
    }
    return regions;
}

std::expected<uint64_t, EditorLiveIntegrationError> mapOffset(std::span<const ReplayRegion> regions, uint64_t offset,
                                                              InsideOffsets inside) {
    const auto overflow = std::unexpected(EditorLiveIntegrationError::arithmeticOverflow);
    int64_t sizeChanges = 0;
    for (const ReplayRegion& region : regions) {
        const ByteRange& old = region.oldRange;
        // Where [4, 8) and [8, 10) touch, offset 8 has passed the first region and stops before
        // the second.
        if (old.lowerBound >= offset) break;
        if (old.upperBound > offset) {
            const auto start = inside == InsideOffsets::fromNewStart
                                   ? std::optional(region.newRange.lowerBound)
                                   : LiveEditArithmetic::moved(old.lowerBound, sizeChanges);
            // With old [10, 14) and 2 new bytes at 10, offset 13 gives 10 + min(3, 2) = 12.
            const auto result =
                start ? LiveEditArithmetic::sum(*start, std::min(offset - old.lowerBound, region.newRange.count()))
                      : std::nullopt;
            if (!result) return overflow;
            return *result;
        }
        if (!LiveEditArithmetic::addSizeChange(sizeChanges, region.newRange.count(), old.count())) return overflow;
    }
    const auto result = LiveEditArithmetic::moved(offset, sizeChanges);
    if (!result) return overflow;
    return *result;
}

} // namespace velto::EditorLiveEdits
