/*
 * Carries conflict ranges through the edits of a committed mutation so that they keep marking the
 * same places in the text. movedConflictRange does the arithmetic for one edit, and movedConflicts
 * feeds each range through the edits one after another, working on a copy so that a failure leaves
 * the caller's list as it was.
 */
#include "editor/liveedit/EditorLiveConflictMotion.hpp"

#include <algorithm>

#include "editor/liveedit/LiveEditArithmetic.hpp"

namespace velto::EditorLiveEdits {

std::optional<ByteRange> movedConflictRange(ByteRange conflict, ByteRange replaced, uint64_t replacementCount) {
    const uint64_t a = replaced.lowerBound;
    const uint64_t b = replaced.upperBound;
    const uint64_t c = conflict.lowerBound;
    const uint64_t e = conflict.upperBound;
    if (b < a || e < c) return std::nullopt;
    const auto delta = LiveEditArithmetic::sizeChange(replacementCount, b - a);
    if (!delta) return std::nullopt;
    const bool before = replaced.isEmpty() ? a < c : b <= c;
    if (before) {
        const auto lower = LiveEditArithmetic::moved(c, *delta);
        const auto upper = LiveEditArithmetic::moved(e, *delta);
        if (!lower || !upper) return std::nullopt;
        return ByteRange{*lower, *upper};
    }
    // An insertion at an empty region falls through and grows it: with both at 10, four inserted
    // bytes give [10, 14).
    if (a >= e && !(c == e && a == c)) return conflict;
    // The larger old end moves by the size change: [10, 20) with [15, 25) replaced by 3 bytes ends
    // at 25 - 7 = 18, giving [10, 18).
    const auto upper = LiveEditArithmetic::moved(std::max(b, e), *delta);
    const uint64_t lower = std::min(a, c);
    if (!upper || *upper < lower) return std::nullopt;
    return ByteRange{lower, *upper};
}

std::optional<std::vector<EditorLiveConflict>> movedConflicts(std::span<const EditorLiveConflict> conflicts,
                                                              const EditorCommittedMutation& mutation) {
    std::vector<EditorLiveConflict> moved(conflicts.begin(), conflicts.end());
    // Each edit meets the ranges as the edits listed before it left them, so its offsets must hold
    // at that point.
    const auto follow = [&moved](ByteRange replaced, uint64_t replacementCount) {
        for (EditorLiveConflict& conflict : moved) {
            const auto range = movedConflictRange(conflict.range, replaced, replacementCount);
            if (!range) return false;
            conflict.range = *range;
        }
        return true;
    };
    if (const auto* applied = mutation.applied()) {
        for (const ByteEdit& edit : applied->plan.edits)
            if (!follow(edit.replacedRange, edit.replacement.size())) return std::nullopt;
    } else if (const auto* parked = mutation.appliedParked()) {
        for (const ParkedEdit& edit : parked->edits)
            if (!follow(edit.replacedRange, edit.replacement.byteLength)) return std::nullopt;
    }
    return moved;
}

} // namespace velto::EditorLiveEdits
