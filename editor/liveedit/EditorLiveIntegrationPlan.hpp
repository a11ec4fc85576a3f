#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "editor/editing/EditorSelection.hpp"
#include "editor/liveedit/EditorLiveIntegrationError.hpp"
#include "editor/liveedit/EditorLiveLocalChange.hpp"
#include "markdown/base/ByteRange.hpp"

namespace velto {

// A range of the old text that was replaced, and the range of the combined
// text that stands in its place.
struct EditorLiveIntegrationRegion {
    ByteRange oldRange;
    ByteRange newRange;

    friend constexpr bool operator==(EditorLiveIntegrationRegion, EditorLiveIntegrationRegion) = default;
};

// How offsets of a document's old text move into a combined text: outside the
// regions (ascending, not overlapping) both texts hold the same bytes, moved
// by the size changes of the regions before.
struct EditorLiveIntegrationPlan {
    std::optional<EditorLiveLocalChange> rebasedLocalChange;
    ByteRange externalRangeInCurrentDocument;
    ByteRange changedRangeInCombinedDocument;
    std::vector<EditorLiveIntegrationRegion> regions;

    EditorLiveIntegrationPlan() = default;
    // One region from `externalRange` to `changedRange`.
    EditorLiveIntegrationPlan(std::optional<EditorLiveLocalChange> rebasedLocalChange, ByteRange externalRange,
                              ByteRange changedRange);
    // The spans run from the first region to the last ([0, 0) without regions).
    EditorLiveIntegrationPlan(std::optional<EditorLiveLocalChange> rebasedLocalChange,
                              std::vector<EditorLiveIntegrationRegion> regions);

    // An offset at the start of a replaced range stays before the new bytes,
    // one at its end lands after them, one strictly inside keeps its distance
    // from the start, clamped to the new length. Fails with arithmeticOverflow.
    std::expected<uint64_t, EditorLiveIntegrationError> transform(uint64_t offset) const;
    // Anchor and focus each mapped; a backward selection stays backward.
    std::expected<EditorSelection, EditorLiveIntegrationError> transform(EditorSelection selection) const;
    // The replacement count does not affect the result.
    std::expected<uint64_t, EditorLiveIntegrationError> transform(uint64_t offset, uint64_t replacementCount) const {
        (void)replacementCount;
        return transform(offset);
    }
    std::expected<EditorSelection, EditorLiveIntegrationError> transform(EditorSelection selection,
                                                                         uint64_t replacementCount) const {
        (void)replacementCount;
        return transform(selection);
    }

    friend bool operator==(const EditorLiveIntegrationPlan&, const EditorLiveIntegrationPlan&) = default;
};

} // namespace velto
