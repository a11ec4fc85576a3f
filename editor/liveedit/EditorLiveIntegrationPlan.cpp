/*
 * Builds the region list of a plan and moves offsets and selections through it. Both constructors
 * derive the list and the two outer spans from the same ranges, and the selection transform sends
 * each end through the offset transform.
 */
#include "editor/liveedit/EditorLiveIntegrationPlan.hpp"

#include <algorithm>

#include "editor/liveedit/EditorLiveRegionList.hpp"

namespace velto {

EditorLiveIntegrationPlan::EditorLiveIntegrationPlan(std::optional<EditorLiveLocalChange> rebasedLocalChange,
                                                     ByteRange externalRange, ByteRange changedRange)
    : rebasedLocalChange(rebasedLocalChange), externalRangeInCurrentDocument(externalRange),
      changedRangeInCombinedDocument(changedRange), regions{{externalRange, changedRange}} {}

EditorLiveIntegrationPlan::EditorLiveIntegrationPlan(std::optional<EditorLiveLocalChange> rebasedLocalChange,
                                                     std::vector<EditorLiveIntegrationRegion> regions)
    : rebasedLocalChange(rebasedLocalChange), regions(std::move(regions)) {
    // The body needs this-> because the plain name is the parameter, already moved from. Without
    // regions both spans keep their defaults; front() and back() would be undefined on the empty
    // list.
    if (this->regions.empty()) return;
    const EditorLiveIntegrationRegion& first = this->regions.front();
    const EditorLiveIntegrationRegion& last = this->regions.back();
    // Unchanged bytes between regions fall inside the spans: old ranges [2, 4) and [9, 12) give
    // [2, 12).
    externalRangeInCurrentDocument = {first.oldRange.lowerBound, last.oldRange.upperBound};
    changedRangeInCombinedDocument = {first.newRange.lowerBound, last.newRange.upperBound};
}

std::expected<uint64_t, EditorLiveIntegrationError> EditorLiveIntegrationPlan::transform(uint64_t offset) const {
    return EditorLiveEdits::mapOffset(regions, offset, EditorLiveEdits::InsideOffsets::fromMovedOldStart);
}

std::expected<EditorSelection, EditorLiveIntegrationError>
EditorLiveIntegrationPlan::transform(EditorSelection selection) const {
    const auto anchor = transform(selection.anchor);
    if (!anchor) return std::unexpected(anchor.error());
    const auto focus = transform(selection.focus);
    if (!focus) return std::unexpected(focus.error());
    return EditorSelection(*anchor, *focus);
}

} // namespace velto
