/*
 * Keeps the open conflicts between local text and disk text in step with editing, and settles them
 * one at a time. The ranges in liveEditConflicts_ are positions in the current text, so they have
 * to be moved through each mutation. liveEditMergingConflict_ is an index into that same list and
 * must be adjusted whenever an entry is removed. Taking the disk's side rebuilds the text by
 * replaying the remaining local changes over liveEditBaseline_, and the result is adopted only
 * after every step has succeeded.
 */
#include "desktop/document/VeltoMacDocument.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "editor/liveedit/EditorLiveConflictMotion.hpp"
#include "editor/liveedit/EditorLiveEditLimits.hpp"

namespace velto {

namespace {

// Values above the int64_t maximum are clamped to it, because a plain cast would turn them
// negative.
int64_t cappedSigned(uint64_t value) {
    return static_cast<int64_t>(std::min<uint64_t>(value, std::numeric_limits<int64_t>::max()));
}

// Where the disk's bytes of a conflict stand once they replace it: l to l
// plus their length, the empty range at 0 when that overflows.
ByteRange diskFeedbackRange(const EditorLiveConflict& conflict) {
    // With a conflict at 10 to 12 and 5 disk bytes, the result is 10 to 15; the old upper bound
    // plays no part.
    const uint64_t lower = conflict.range.lowerBound;
    uint64_t upper = 0;
    if (__builtin_add_overflow(lower, static_cast<uint64_t>(conflict.disk.size()), &upper)) return {0, 0};
    return {lower, upper};
}

// The region being merged by hand through a mutation: as any conflict, and
// it also takes in what is typed at its end, as an empty conflict standing
// there does (an insertion at it grows it).
std::optional<ByteRange> mergeRegionThrough(ByteRange region, const EditorCommittedMutation& mutation) {
    // The region and an empty conflict at its end are moved together, then joined. For a region 10
    // to 14 with 3 bytes typed at 14, the empty one grows to 14 to 17 and the union is 10 to 17.
    const std::array<EditorLiveConflict, 2> ends{
        EditorLiveConflict{region, {}, {}}, EditorLiveConflict{{region.upperBound, region.upperBound}, {}, {}}};
    const auto moved = EditorLiveEdits::movedConflicts(ends, mutation);
    if (!moved) return std::nullopt;
    const ByteRange& whole = (*moved)[0].range;
    const ByteRange& typed = (*moved)[1].range;
    return ByteRange{std::min(whole.lowerBound, typed.lowerBound), std::max(whole.upperBound, typed.upperBound)};
}

// The merging conflict's index once the conflict at `removed` is gone.
std::optional<std::size_t> withoutConflict(std::optional<std::size_t> merging, std::size_t removed) {
    // If 3 is being merged and 1 is removed, the index becomes 2; if 1 is being merged and 3 is
    // removed, it stays 1.
    if (!merging || *merging == removed) return std::nullopt;
    return *merging > removed ? *merging - 1 : *merging;
}

} // namespace

// Returns the moved list without changing the document. It is empty-handed (nullopt) when the
// ranges cannot be carried through the mutation.
std::optional<std::vector<EditorLiveConflict>>
VeltoMacDocument::movedLiveEditConflicts(const EditorCommittedMutation& mutation) const {
    auto moved = EditorLiveEdits::movedConflicts(liveEditConflicts_, mutation);
    if (!moved || !liveEditMergingConflict_ || *liveEditMergingConflict_ >= moved->size()) return moved;
    // Starts from the stored range, not the one just moved, since the mutation must be applied to
    // it exactly once.
    const auto region = mergeRegionThrough(liveEditConflicts_[*liveEditMergingConflict_].range, mutation);
    if (!region) return std::nullopt;
    (*moved)[*liveEditMergingConflict_].range = *region;
    return moved;
}

void VeltoMacDocument::resolveLiveEditConflict(int64_t index, VeltoMacLiveEditConflictAction action) {
    if (index < 0 || static_cast<uint64_t>(index) >= liveEditConflicts_.size()) return;
    const auto position = liveEditConflicts_.begin() + static_cast<std::ptrdiff_t>(index);
    switch (action) {
    case VeltoMacLiveEditConflictAction::keepMine:
        // The local bytes stay, still a local change against the baseline.
        liveEditMergingConflict_ = withoutConflict(liveEditMergingConflict_, static_cast<std::size_t>(index));
        liveEditConflicts_.erase(position);
        liveEditConflictsDidChange();
        return;
    case VeltoMacLiveEditConflictAction::editMerge: {
        if (!canvas_) return;
        // The conflict stays in the list; it is only marked as being merged and selected for
        // typing. Keep Mine or Use Disk removes it later.
        const ByteRange range = position->range;
        liveEditMergingConflict_ = static_cast<std::size_t>(index);
        canvas_->setAccessibilitySelectedTextRange({cappedSigned(range.lowerBound), cappedSigned(range.count())});
        canvas_->setFocus(Qt::OtherFocusReason);
        canvas_->setToolTip(QStringLiteral("Edit the selected region, then choose Keep Mine to mark it resolved or "
                                           "Use Disk to discard it."));
        return;
    }
    case VeltoMacLiveEditConflictAction::useDisk: break;
    }

    // Use Disk: the baseline already holds the disk's text, so replaying every
    // other local change onto it drops this conflict's.
    const std::optional<std::string> path = documentPath();
    // The baseline is only usable while the disk still matches the state saved with it, so the
    // file is inspected again before anything is replayed.
    const bool diskStillFits = editPath_ && liveEditBaseline_ && path && savedExternalDiskState_ &&
                               savedExternalDiskState_->kind() == VeltoExternalDiskState::Kind::file &&
                               VeltoExternalDiskState::inspect(*path) == *savedExternalDiskState_;
    const auto notice = [this](const char* sentence) {
        if (canvas_) canvas_->showLiveEditPausedFeedback(sentence);
    };
    if (!diskStillFits) return notice("Disk changed again \u2014 review the newest version first");
    const auto unsafe = [&notice] { notice("Could not apply the disk version safely \u2014 your text is unchanged"); };
    std::optional<std::vector<EditorLiveLocalPayload>> payloads = currentLiveEditPayloads();
    if (!payloads) return unsafe();
    // A conflict is tied to its local change by an exactly equal range. The list is captured by
    // reference, so searches made after the erase below see the shortened list.
    const auto matching = [&payloads](ByteRange range) {
        return std::ranges::find_if(*payloads, [range](const EditorLiveLocalPayload& payload) {
            return payload.change.currentRange == range;
        });
    };
    const auto dropped = matching(position->range);
    if (dropped == payloads->end()) return unsafe();
    payloads->erase(dropped);
    auto replay = EditorLiveEdits::replayWithLocalConflicts(*payloads, editPath_->selection(), liveEditBaseline_, {});
    if (!replay) return unsafe();

    std::vector<EditorLiveConflict> moved;
    for (auto other = liveEditConflicts_.begin(); other != liveEditConflicts_.end(); ++other) {
        if (other == position) continue;
        const auto payload = matching(other->range);
        // Positions in the shortened payload list match those in replay->localChanges. If payload
        // 1 of 0, 1, 2 is dropped, the former 2 is now at 1, and localChanges[1] gives its new
        // range.
        const auto at = static_cast<std::size_t>(payload - payloads->begin());
        if (payload == payloads->end() || at >= replay->localChanges.size()) return unsafe();
        moved.push_back({replay->localChanges[at].currentRange, other->mine, other->disk});
    }
    const VeltoRecoveryBaseIdentity identity = savedExternalDiskState_->identity();
    // Worked out before adoption and set again afterwards, if it still falls inside the new list,
    // so that a merge under way on another conflict carries on.
    const std::optional<std::size_t> merging =
        withoutConflict(liveEditMergingConflict_, static_cast<std::size_t>(index));
    adoptPreparedLiveEditPath({replay->editPath, std::move(replay->localChanges), std::move(replay->localPlans),
                               std::nullopt, std::move(moved)},
                              liveEditBaseline_, identity, diskFeedbackRange(*position), std::nullopt, 0, *path, nullptr);
    if (merging && *merging < liveEditConflicts_.size()) liveEditMergingConflict_ = merging;
}

// Pairs each tracked local change with its current bytes, or gives nothing at all if any change
// cannot be included.
std::optional<std::vector<EditorLiveLocalPayload>> VeltoMacDocument::currentLiveEditPayloads() const {
    if (!editPath_ || !liveEditTracker_.isAvailable()) return std::nullopt;
    std::vector<EditorLiveLocalPayload> payloads;
    uint64_t total = 0;
    const MarkdownSource& source = *editPath_->source();
    for (const EditorLiveLocalChange& change : liveEditTracker_.localChanges()) {
        const uint64_t count = change.currentRange.count();
        const auto budget = static_cast<uint64_t>(EditorLiveEdits::maximumPatchBytes);
        // The limit covers each change and their sum: with a limit of 100, changes of 60 and 50
        // fail at 110. Testing count first keeps an oversized value out of the addition.
        if (count > budget || (total += count) > budget) return std::nullopt;
        std::vector<uint8_t> bytes = source.readBytes(change.currentRange);
        // A short read would replay truncated text as if it were the user's, so it fails the whole
        // collection.
        if (bytes.size() < count) return std::nullopt;
        payloads.push_back({change, std::move(bytes)});
    }
    return payloads;
}

// Call after the conflict list has changed, so that the canvas, tooltip, titles and menu show the
// new list. Both the canvas and the menu callback may be absent.
void VeltoMacDocument::liveEditConflictsDidChange() {
    if (canvas_) canvas_->setLiveEditConflicts(liveEditConflicts_, false);
    refreshTooltip();
    refreshWindowTitles();
    if (environment_.updateMainMenu) environment_.updateMainMenu();
}

} // namespace velto
