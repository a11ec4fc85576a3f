#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "editor/liveedit/EditorLiveExternalChange.hpp"
#include "editor/liveedit/EditorLiveIntegrationError.hpp"
#include "editor/liveedit/EditorLiveIntegrationPlan.hpp"
#include "markdown/base/ByteRange.hpp"

namespace velto::EditorLiveEdits {

// The region list of the replays: old ranges in the local document's space,
// new ranges in the combined text's; ascending and not overlapping.
using ReplayRegion = EditorLiveIntegrationRegion;

// Whether two half-open ranges claim the same bytes: non-empty ranges when
// they share a byte (touching is fine); an insertion point p and a range
// [s, e) when s <= p < e; two insertion points when they are equal.
constexpr bool collides(ByteRange a, ByteRange b) {
    if (!a.isEmpty() && !b.isEmpty()) return a.lowerBound < b.upperBound && b.lowerBound < a.upperBound;
    if (a.isEmpty() && b.isEmpty()) return a.lowerBound == b.lowerBound;
    const ByteRange& point = a.isEmpty() ? a : b;
    const ByteRange& range = a.isEmpty() ? b : a;
    return range.lowerBound <= point.lowerBound && point.lowerBound < range.upperBound;
}

// One region per external change, in the order given: its base range, and
// its new bytes where they stand in the changed file. Changes must not start
// before the end of the previous one (invalidReplay); overflow gives
// arithmeticOverflow.
std::expected<std::vector<ReplayRegion>, EditorLiveIntegrationError>
replayRegions(std::span<const EditorLiveExternalChange> changes);

// Where an offset strictly inside a region starts from: the region's new
// start (the replays), or its old start moved by the regions before (an
// integration plan's transform). Both agree on a consistent list.
enum class InsideOffsets : uint8_t { fromNewStart, fromMovedOldStart };

// An offset of the old space in the new space: moved by the size changes of
// the regions before it; strictly inside a region it keeps its distance from
// the region's start, clamped to the new length. An offset at the start of a
// region stays before its new bytes.
std::expected<uint64_t, EditorLiveIntegrationError>
mapOffset(std::span<const ReplayRegion> regions, uint64_t offset,
          InsideOffsets inside = InsideOffsets::fromNewStart);

} // namespace velto::EditorLiveEdits
