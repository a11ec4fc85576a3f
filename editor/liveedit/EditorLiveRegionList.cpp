#include "editor/liveedit/EditorLiveRegionList.hpp"

#include <algorithm>

#include "editor/liveedit/LiveEditArithmetic.hpp"

namespace velto::EditorLiveEdits {

std::expected<std::vector<ReplayRegion>, EditorLiveIntegrationError>
replayRegions(std::span<const EditorLiveExternalChange> changes) {
    std::vector<ReplayRegion> regions;
    regions.reserve(changes.size());
    int64_t sizeChanges = 0;
    uint64_t previousEnd = 0;
    for (const EditorLiveExternalChange& change : changes) {
        if (change.baseRange.lowerBound > change.baseRange.upperBound || change.baseRange.lowerBound < previousEnd) {
            return std::unexpected(EditorLiveIntegrationError::invalidReplay);
        }
        previousEnd = change.baseRange.upperBound;
        const auto start = LiveEditArithmetic::moved(change.baseRange.lowerBound, sizeChanges);
        const auto end = start ? LiveEditArithmetic::sum(*start, change.replacementByteCount) : std::nullopt;
        const auto delta = LiveEditArithmetic::sizeChange(change.replacementByteCount, change.baseRange.count());
        const auto next = delta ? LiveEditArithmetic::sum(sizeChanges, *delta) : std::nullopt;
        if (!end || !next) return std::unexpected(EditorLiveIntegrationError::arithmeticOverflow);
        regions.push_back({change.baseRange, {*start, *end}});
        sizeChanges = *next;
    }
    return regions;
}

std::expected<uint64_t, EditorLiveIntegrationError> mapOffset(std::span<const ReplayRegion> regions,
                                                              uint64_t offset) {
    int64_t sizeChanges = 0;
    for (const ReplayRegion& region : regions) {
        const ByteRange& old = region.oldRange;
        if (old.lowerBound >= offset) break;
        if (old.upperBound > offset) {
            const auto result =
                LiveEditArithmetic::sum(region.newRange.lowerBound, std::min(offset - old.lowerBound, region.newRange.count()));
            if (!result) return std::unexpected(EditorLiveIntegrationError::arithmeticOverflow);
            return *result;
        }
        const auto change = LiveEditArithmetic::sizeChange(region.newRange.count(), old.count());
        const auto next = change ? LiveEditArithmetic::sum(sizeChanges, *change) : std::nullopt;
        if (!next) return std::unexpected(EditorLiveIntegrationError::arithmeticOverflow);
        sizeChanges = *next;
    }
    const auto result = LiveEditArithmetic::moved(offset, sizeChanges);
    if (!result) return std::unexpected(EditorLiveIntegrationError::arithmeticOverflow);
    return *result;
}

} // namespace velto::EditorLiveEdits
