/*
 * Builds a fresh edit path for a replay and carries selections and byte ranges across a set of
 * edits. For ranges, shiftThrough measures the distance, movedBy applies it with overflow checks,
 * and movedThrough chains the two. The functions keep no state of their own, and each hands the
 * first error it meets back to its caller.
 */
#include "editor/liveedit/LiveReplaySupport.hpp"

#include "editor/liveedit/LiveEditArithmetic.hpp"
#include "markdown/storage/PieceTableMarkdownSource.hpp"
#include "markdown/storage/ShiftRegistry.hpp"
#include "markdown/storage/VeltoPieceTable.hpp"

namespace velto::LiveReplaySupport {

std::expected<std::shared_ptr<EditorEditPath>, VeltoPieceTableError>
newEditPath(const std::shared_ptr<const VeltoMappedDocument>& text) {
    auto table = VeltoPieceTable::create(text, VeltoPieceTableLimits{});
    if (!table) return std::unexpected(table.error());
    auto source = std::make_shared<PieceTableMarkdownSource>(std::move(*table));
    return std::make_shared<EditorEditPath>(std::move(source), std::make_shared<ShiftRegistry>(),
                                            EditorSelection::caret(0));
}

std::expected<EditorSelection, EditorLiveIntegrationError>
mapSelection(std::span<const EditorLiveEdits::ReplayRegion> regions, EditorSelection selection) {
    // The anchor is mapped first, so when both ends fail, its error is the one reported.
    const auto anchor = EditorLiveEdits::mapOffset(regions, selection.anchor);
    if (!anchor) return std::unexpected(anchor.error());
    const auto focus = EditorLiveEdits::mapOffset(regions, selection.focus);
    if (!focus) return std::unexpected(focus.error());
    return EditorSelection(*anchor, *focus);
}

std::expected<int64_t, EditorLiveIntegrationError> shiftThrough(ByteRange range, std::span<const RangeEdit> edits) {
    int64_t shift = 0;
    for (const RangeEdit& edit : edits) {
        if (EditorLiveEdits::collides(range, edit.range)) return std::unexpected(EditorLiveIntegrationError::overlap);
        // Edit ranges are compared as given, never adjusted for earlier edits, so they must use
        // the same coordinates as the range. For a range 100 to 120, edits ending at 40 with +5
        // and at 90 with -2 give a shift of 3, while one at 200 to 210 adds nothing.
        if (edit.range.upperBound > range.lowerBound) continue;
        const auto next = LiveEditArithmetic::sum(shift, edit.delta);
        if (!next) return std::unexpected(EditorLiveIntegrationError::arithmeticOverflow);
        shift = *next;
    }
    return shift;
}

// Both ends move by the same amount, so the length is kept. A shift of -30 takes 100 to 120 to 70
// to 90; -101 fails, because the lower end would fall below zero.
std::expected<ByteRange, EditorLiveIntegrationError> movedBy(ByteRange range, int64_t shift) {
    const auto lower = LiveEditArithmetic::moved(range.lowerBound, shift);
    const auto upper = LiveEditArithmetic::moved(range.upperBound, shift);
    if (!lower || !upper) return std::unexpected(EditorLiveIntegrationError::arithmeticOverflow);
    return ByteRange{*lower, *upper};
}

std::expected<ByteRange, EditorLiveIntegrationError> movedThrough(ByteRange range, std::span<const RangeEdit> edits) {
    const auto shift = shiftThrough(range, edits);
    if (!shift) return std::unexpected(shift.error());
    return movedBy(range, *shift);
}

} // namespace velto::LiveReplaySupport
