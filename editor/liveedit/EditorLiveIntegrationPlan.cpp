#include "editor/liveedit/EditorLiveIntegrationPlan.hpp"

#include <algorithm>

#include "editor/liveedit/LiveEditArithmetic.hpp"

namespace velto {

EditorLiveIntegrationPlan::EditorLiveIntegrationPlan(std::optional<EditorLiveLocalChange> rebasedLocalChange,
                                                     ByteRange externalRange, ByteRange changedRange)
    : rebasedLocalChange(rebasedLocalChange), externalRangeInCurrentDocument(externalRange),
      changedRangeInCombinedDocument(changedRange), regions{{externalRange, changedRange}} {}

EditorLiveIntegrationPlan::EditorLiveIntegrationPlan(std::optional<EditorLiveLocalChange> rebasedLocalChange,
                                                     std::vector<EditorLiveIntegrationRegion> regions)
    : rebasedLocalChange(rebasedLocalChange), regions(std::move(regions)) {
    if (this->regions.empty()) return;
    const EditorLiveIntegrationRegion& first = this->regions.front();
    const EditorLiveIntegrationRegion& last = this->regions.back();
    externalRangeInCurrentDocument = {first.oldRange.lowerBound, last.oldRange.upperBound};
    changedRangeInCombinedDocument = {first.newRange.lowerBound, last.newRange.upperBound};
}

std::expected<uint64_t, EditorLiveIntegrationError> EditorLiveIntegrationPlan::transform(uint64_t offset) const {
    using LiveEditArithmetic::moved;
    int64_t sizeChanges = 0;
    for (const EditorLiveIntegrationRegion& region : regions) {
        const ByteRange& old = region.oldRange;
        if (old.lowerBound >= offset) break;
        if (old.upperBound > offset) {
            const auto start = moved(old.lowerBound, sizeChanges);
            const auto result =
                start ? LiveEditArithmetic::sum(*start, std::min(offset - old.lowerBound, region.newRange.count()))
                      : std::nullopt;
            if (!result) return std::unexpected(EditorLiveIntegrationError::arithmeticOverflow);
            return *result;
        }
        const auto change = LiveEditArithmetic::sizeChange(region.newRange.count(), old.count());
        const auto next = change ? LiveEditArithmetic::sum(sizeChanges, *change) : std::nullopt;
        if (!next) return std::unexpected(EditorLiveIntegrationError::arithmeticOverflow);
        sizeChanges = *next;
    }
    const auto result = moved(offset, sizeChanges);
    if (!result) return std::unexpected(EditorLiveIntegrationError::arithmeticOverflow);
    return *result;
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
