/*
 * Folds committed edits into the list of local changes. record feeds a mutation's edits one at a
 * time to fold, which leaves the range arithmetic to foldEdit: an edit that touches no change is
 * inserted as a new one, and one that does is merged with all it touches. Each edit is read in the
 * offsets left by the edits before it, so their order matters. foldEdit can fail with the list
 * half shifted; fold then invalidates the tracker, and edits are refused until a reset.
 */
#include "editor/liveedit/EditorLiveChangeTracker.hpp"

#include <algorithm>
#include <variant>

#include "editor/liveedit/LiveEditArithmetic.hpp"

namespace velto {

namespace {

using LiveEditArithmetic::moved;

// Typing at either end of a change, or inside it, touches it; any other edit
// touches a change it overlaps or meets at one offset.
bool touches(const EditorLiveLocalChange& change, uint64_t lo, uint64_t hi) {
    const ByteRange& current = change.currentRange;
    // With a change at [10, 14), an insertion at 14 touches it and one at 15 does not. Counting
    // the ends as touching is what keeps at least one unchanged byte between neighbours.
    if (lo == hi) return current.lowerBound <= lo && lo <= current.upperBound;
    return current.lowerBound <= hi && current.upperBound >= lo;
}

} // namespace

std::optional<EditorLiveLocalChange> EditorLiveChangeTracker::localChange() const {
    if (localChanges_.size() != 1) return std::nullopt;
    return localChanges_.front();
}

void EditorLiveChangeTracker::reset() {
    localChanges_.clear();
    isAvailable_ = true;
}

void EditorLiveChangeTracker::reset(std::optional<EditorLiveLocalChange> change) {
    localChanges_.clear();
    if (change) localChanges_.push_back(*change);
    isAvailable_ = true;
}

void EditorLiveChangeTracker::reset(std::vector<EditorLiveLocalChange> changes) {
    localChanges_ = std::move(changes);
    isAvailable_ = true;
}

void EditorLiveChangeTracker::invalidate() {
    localChanges_.clear();
    isAvailable_ = false;
}

bool EditorLiveChangeTracker::record(const EditorCommittedMutation& mutation, bool finalStateMatchesBase) {
    if (!isAvailable_) return false;
    // Stays true for a mutation that is neither applied nor parked: there is nothing to fold, and
    // recording it succeeds.
    bool folded = true;
    if (const auto* applied = mutation.applied()) {
        for (const ByteEdit& edit : applied->plan.edits) {
            if (!(folded = fold(edit.replacedRange, edit.replacement.size()))) break;
        }
    } else if (const auto* parked = mutation.appliedParked()) {
        for (const ParkedEdit& edit : parked->edits) {
            if (!(folded = fold(edit.replacedRange, edit.replacement.byteLength))) break;
        }
    }
    if (!folded) return false;
    // Reached only when each edit folded, so a match with the baseline does not revive a tracker
    // that has just lost track.
    if (finalStateMatchesBase) reset();
    return true;
}

bool EditorLiveChangeTracker::fold(ByteRange replaced, uint64_t replacementCount) {
    if (!isAvailable_) return false;
    // The limit is tested on the result: with a full list, an edit that merges into an existing
    // change still succeeds, while one that adds a separate change loses track.
    if (foldEdit(replaced, replacementCount) && static_cast<int64_t>(localChanges_.size()) <= maximumChanges) {
        return true;
    }
    invalidate();
    return false;
}

std::optional<uint64_t> EditorLiveChangeTracker::baselineOffset(uint64_t offset) const {
    int64_t passed = 0;
    for (const EditorLiveLocalChange& change : localChanges_) {
        if (change.currentRange.lowerBound > offset) break;
        // An offset inside a change or at either of its ends has no single counterpart in the
        // baseline, so none is given.
        if (change.currentRange.upperBound >= offset) return std::nullopt;
        auto next = LiveEditArithmetic::sum(passed, change.delta());
        if (!next) return std::nullopt;
        passed = *next;
    }
    // Negating INT64_MIN would overflow. Otherwise the deltas passed are taken back: after one
    // change that grew by 3 bytes, offset 10 maps to 7.
    if (passed == INT64_MIN) return std::nullopt;
    return moved(offset, -passed);
}

bool EditorLiveChangeTracker::foldEdit(ByteRange replaced, uint64_t replacementCount) {
    const uint64_t lo = replaced.lowerBound;
    const uint64_t hi = replaced.upperBound;
    if (lo > hi) return false;
    const auto d = LiveEditArithmetic::sizeChange(replacementCount, hi - lo);
    const auto end = LiveEditArithmetic::sum(lo, replacementCount);
    if (!d || !end) return false;

    // Replacing nothing with nothing changes nothing.
    const bool isNoOp = lo == hi && replacementCount == 0;
    // With no changes the document and the baseline share their offsets, so the replaced range
    // serves as the base range unconverted.
    if (localChanges_.empty()) {
        if (!isNoOp) localChanges_.push_back({replaced, {lo, *end}});
        return true;
    }

    std::size_t first = 0;
    while (first < localChanges_.size() && !touches(localChanges_[first], lo, hi)) ++first;

    if (first == localChanges_.size()) {
        if (isNoOp) return true;
        // Both offsets are mapped before the loop below shifts any range, because lo and hi are
        // positions in the document before this edit.
        const auto baseLo = baselineOffset(lo);
        const auto baseHi = baselineOffset(hi);
        if (!baseLo || !baseHi) return false;
        for (EditorLiveLocalChange& change : localChanges_) {
            // Nothing touches the edit here, so a change starting below hi lies wholly before it
            // and keeps its place; the others move by the size difference.
            if (change.currentRange.lowerBound < hi) continue;
            const auto lower = moved(change.currentRange.lowerBound, *d);
            const auto upper = moved(change.currentRange.upperBound, *d);
            if (!lower || !upper) return false;
            change.currentRange = {*lower, *upper};
        }
        const auto place = std::upper_bound(
            localChanges_.begin(), localChanges_.end(), lo,
            [](uint64_t offset, const EditorLiveLocalChange& change) { return offset < change.currentRange.lowerBound; });
        localChanges_.insert(place, EditorLiveLocalChange{{*baseLo, *baseHi}, {lo, *end}});
        return true;
    }

    // The list is sorted, so the touched changes are neighbours, and first to last covers them
    // all.
    std::size_t last = first;
    while (last + 1 < localChanges_.size() && touches(localChanges_[last + 1], lo, hi)) ++last;
    const EditorLiveLocalChange& firstChange = localChanges_[first];
    const EditorLiveLocalChange& lastChange = localChanges_[last];

    // The merged change also takes in the unchanged bytes the edit covers outside the old ones,
    // counted equally in both spaces. Take base [10, 12), current [10, 15), and an edit replacing
    // [8, 17) with 4 bytes, so d is -5. Two bytes are taken before and two after, giving base [8,
    // 14) and current [8, 12).
    const uint64_t currentStart = std::min(firstChange.currentRange.lowerBound, lo);
    const uint64_t takenBefore = firstChange.currentRange.lowerBound > lo ? firstChange.currentRange.lowerBound - lo : 0;
    // Guards the unsigned subtraction below, which would wrap to a huge offset.
    if (takenBefore > firstChange.baseRange.lowerBound) return false;
    const uint64_t baseStart = firstChange.baseRange.lowerBound - takenBefore;
    const uint64_t takenAfter = hi > lastChange.currentRange.upperBound ? hi - lastChange.currentRange.upperBound : 0;
    const auto baseEnd = LiveEditArithmetic::sum(lastChange.baseRange.upperBound, takenAfter);
    const auto currentEnd = moved(std::max(lastChange.currentRange.upperBound, hi), *d);
    if (!baseEnd || !currentEnd || *currentEnd < currentStart) return false;

    // A change undone at once (its bytes typed, then removed) leaves no
    // change: kept, it would claim a spot of the baseline the user never
    // changed, and a disk change there would meet it as a conflict.
    const bool vanished = baseStart == *baseEnd && currentStart == *currentEnd;
    const std::size_t kept = vanished ? first : first + 1;
    // firstChange and lastChange refer into the list, so all that is needed from them has been
    // computed before this write and the erase.
    if (!vanished) localChanges_[first] = EditorLiveLocalChange{{baseStart, *baseEnd}, {currentStart, *currentEnd}};
    // With first 1 and last 3, a merged change stays at 1 and entries 2 and 3 go; a vanished one
    // takes entry 1 along.
    localChanges_.erase(localChanges_.begin() + static_cast<std::ptrdiff_t>(kept),
                        localChanges_.begin() + static_cast<std::ptrdiff_t>(last + 1));
    // After the erase, `kept` is the index of the first change behind the edit. The merged change
    // is left out because its range already includes the size difference.
    for (std::size_t index = kept; index < localChanges_.size(); ++index) {
        EditorLiveLocalChange& change = localChanges_[index];
        const auto lower = moved(change.currentRange.lowerBound, *d);
        const auto upper = moved(change.currentRange.upperBound, *d);
        if (!lower || !upper) return false;
        change.currentRange = {*lower, *upper};
    }
    return true;
}

} // namespace velto
