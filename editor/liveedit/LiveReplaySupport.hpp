#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "editor/editing/EditorEditPath.hpp"
#include "editor/editing/EditorSelection.hpp"
#include "editor/liveedit/EditorLiveRegionList.hpp"
#include "editor/liveedit/EditorLiveReplayFailure.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"

namespace velto::LiveReplaySupport {

// Helpers shared by the two replays.

// A fresh edit path, caret at 0, over a new piece table of `text` with the
// document's own limits.
std::expected<std::shared_ptr<EditorEditPath>, VeltoPieceTableError>
newEditPath(const std::shared_ptr<const VeltoMappedDocument>& text);

// Anchor and focus each mapped through a region list.
std::expected<EditorSelection, EditorLiveIntegrationError>
mapSelection(std::span<const EditorLiveEdits::ReplayRegion> regions, EditorSelection selection);

// A byte edit reduced to its range and size change.
struct RangeEdit {
    ByteRange range;
    int64_t delta = 0;
};

// The sum of the size changes of the edits that end at or before the start
// of `range`; overlap when it collides with one of them.
std::expected<int64_t, EditorLiveIntegrationError> shiftThrough(ByteRange range, std::span<const RangeEdit> edits);

// `range` moved by `shift`; arithmeticOverflow when it leaves the 64-bit range.
std::expected<ByteRange, EditorLiveIntegrationError> movedBy(ByteRange range, int64_t shift);

// `range` moved through the edits as shiftThrough measures.
std::expected<ByteRange, EditorLiveIntegrationError> movedThrough(ByteRange range, std::span<const RangeEdit> edits);

} // namespace velto::LiveReplaySupport
