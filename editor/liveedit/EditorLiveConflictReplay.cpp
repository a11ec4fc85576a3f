/*
 * Merges the user's changes into a new disk text by carrying each payload from the old baseline to
 * the bytes it replaces on disk, then applying them all as one plan. Payloads are sorted and
 * checked, projected to targets through the external regions, filtered of those the disk already
 * holds, and given their ranges in the merged text. A shared Merge record then maps the selection
 * and yields the regions that lead from open-document offsets to merged ones. The overlap and
 * offset checks come before the path is edited.
 */
#include "editor/liveedit/EditorLiveConflictReplay.hpp"

#include <algorithm>

#include "editor/liveedit/EditorLiveEditLimits.hpp"
#include "editor/liveedit/EditorLiveRegionList.hpp"
#include "editor/liveedit/LiveEditArithmetic.hpp"
#include "editor/liveedit/LiveReplaySupport.hpp"

namespace velto::EditorLiveEdits {

namespace {

using Error = EditorLiveIntegrationError;
using LiveReplaySupport::RangeEdit;
using Regions = std::vector<ReplayRegion>;

constexpr uint64_t patchBudget = static_cast<uint64_t>(maximumPatchBytes);

// Needs the payloads sorted by base start. Neither the base ranges nor the current ranges may
// overlap, though they may touch, and each replacement must be as long as its current range, which
// lets mapped carry an offset inside a payload byte for byte.
std::expected<void, Error> checkPayloads(const std::vector<EditorLiveLocalPayload>& payloads) {
    uint64_t baseEnd = 0;
    uint64_t currentEnd = 0;
    uint64_t total = 0;
    for (const EditorLiveLocalPayload& payload : payloads) {
        const ByteRange& base = payload.change.baseRange;
        const ByteRange& current = payload.change.currentRange;
        if (base.lowerBound > base.upperBound || current.lowerBound > current.upperBound ||
            base.lowerBound < baseEnd || current.lowerBound < currentEnd ||
            payload.replacement.size() != current.count()) {
            return std::unexpected(Error::invalidReplay);
        }
        baseEnd = base.upperBound;
        currentEnd = current.upperBound;
        total += payload.replacement.size();
        // The total may equal the budget; one byte more is refused.
        if (total > patchBudget) return std::unexpected(Error::invalidReplay);
    }
    return {};
}

// A bound of a conflicting payload's base range snapped to the external
// regions it meets: a region containing the offset, starting at it or empty
// at it gives its new start (lower end) or new end (upper end). Also answers
// the baseline offset the bound stands for.
struct Snap {
    uint64_t bound = 0;
    uint64_t baselineEdge = 0;
};

// Walks the regions in ascending order, summing the size changes of those that end before the
// offset, until one meets it. With region [10, 20) now [10, 13) on disk and base [15, 25), the
// lower end lies inside and snaps to 10, while the upper end has the region behind it and becomes
// 25 - 7 = 18.
std::expected<Snap, Error> snapped(const Regions& regions, ByteRange base, bool lower) {
    const uint64_t offset = lower ? base.lowerBound : base.upperBound;
    int64_t sizeChanges = 0;
    for (const ReplayRegion& region : regions) {
        const ByteRange& old = region.oldRange;
        if (old.lowerBound > offset) break;
        // A non-empty region ending exactly at the offset is already behind it; an empty one there
        // is not passed over, because its inserted bytes sit at that very place.
        if (old.upperBound < offset || (old.upperBound == offset && !old.isEmpty())) {
            if (!LiveEditArithmetic::addSizeChange(sizeChanges, region.newRange.count(), old.count()))
                return std::unexpected(Error::arithmeticOverflow);
            continue;
        }
        // A region that merely starts where the base range ends is taken in
        // by the target but stands for no baseline byte of the payload's.
        const bool shared = collides(old, base);
        return lower ? Snap{region.newRange.lowerBound, shared ? old.lowerBound : offset}
                     : Snap{region.newRange.upperBound, shared ? old.upperBound : offset};
    }
    const auto bound = LiveEditArithmetic::moved(offset, sizeChanges);
    if (!bound) return std::unexpected(Error::arithmeticOverflow);
    return Snap{*bound, offset};
}

// diskBudget is shared by all payloads and shrinks by each target's length, so the copies of disk
// bytes are bounded in total, not just one by one.
std::expected<ProjectedPatch, Error> projected(const Regions& regions, EditorLiveLocalPayload payload,
                                               std::span<const uint8_t> disk, uint64_t& diskBudget) {
    ProjectedPatch patch;
    const ByteRange base = payload.change.baseRange;
    patch.payload = std::move(payload);
    for (std::size_t index = 0; index < regions.size(); ++index) {
        if (collides(regions[index].oldRange, base)) patch.overlaps.push_back(static_cast<int64_t>(index));
    }
    // Without a collision both ends map straight to the disk and the span is the base range
    // itself; otherwise the target widens to whole regions, as in [15, 25) becoming [10, 18) with
    // baseline span [10, 25).
    if (patch.overlaps.empty()) {
        const auto lower = mapOffset(regions, base.lowerBound);
        const auto upper = mapOffset(regions, base.upperBound);
        if (!lower) return std::unexpected(lower.error());
        if (!upper) return std::unexpected(upper.error());
        patch.target = {*lower, *upper};
        patch.baselineSpan = base;
    } else {
        const auto lower = snapped(regions, base, true);
        const auto upper = snapped(regions, base, false);
        if (!lower) return std::unexpected(lower.error());
        if (!upper) return std::unexpected(upper.error());
        patch.target = {std::min(lower->bound, upper->bound), std::max(lower->bound, upper->bound)};
        patch.baselineSpan = {std::min(lower->baselineEdge, upper->baselineEdge),
                              std::max(lower->baselineEdge, upper->baselineEdge)};
    }
    const uint64_t length = patch.target.count();
    if (length > 0) {
        if (length > diskBudget) return std::unexpected(Error::invalidReplay);
        diskBudget -= length;
    }
    if (patch.target.upperBound > disk.size() || length > patchBudget) return std::unexpected(Error::invalidReplay);
    patch.disk.assign(disk.begin() + static_cast<std::ptrdiff_t>(patch.target.lowerBound),
                      disk.begin() + static_cast<std::ptrdiff_t>(patch.target.upperBound));
    // Also true when both are empty, as when the disk deleted the very bytes the user deleted.
    patch.identical = patch.disk == patch.payload.replacement;
    return patch;
}

// Where the patches put the user's bytes in the merged text.
std::expected<std::vector<ByteRange>, Error> mergedRanges(const std::vector<const ProjectedPatch*>& applied) {
    std::vector<ByteRange> ranges;
    // shift holds the size changes of the patches already placed, so the list must ascend by
    // target: [10, 12) taking 5 bytes gives [10, 15) and shift 3, then [20, 24) taking 1 byte
    // gives [23, 24).
    int64_t shift = 0;
    for (const ProjectedPatch* patch : applied) {
        const auto start = LiveEditArithmetic::moved(patch->target.lowerBound, shift);
        const auto end = start ? LiveEditArithmetic::sum(*start, patch->payload.replacement.size()) : std::nullopt;
        if (!end || !LiveEditArithmetic::addSizeChange(shift, patch->payload.replacement.size(), patch->target.count()))
            return std::unexpected(Error::arithmeticOverflow);
        ranges.push_back({*start, *end});
    }
    return ranges;
}

// The engine's working state once the patches are projected.
struct Merge {
    const Regions& regions;
    const std::vector<ProjectedPatch>& patches;
    // Points into patches, which must not change or reallocate from here on; mapped compares these
    // addresses to tell applied patches from skipped ones.
    std::vector<const ProjectedPatch*> applied;
    // Runs parallel to applied, index for index, and must be filled before mapped or
    // droppedRegions is called.
    std::vector<ByteRange> merged;

    // Sum of the applied patches' size changes whose targets end at or before `offset`.
    std::expected<int64_t, Error> appliedShift(uint64_t offset) const {
        int64_t shift = 0;
        for (const ProjectedPatch* patch : applied) {
            // An empty target at the offset counts as before it, so an offset right at an
            // insertion lands behind the inserted bytes.
            if (patch->target.upperBound > offset) continue;
            if (!LiveEditArithmetic::addSizeChange(shift, patch->payload.replacement.size(), patch->target.count()))
                return std::unexpected(Error::arithmeticOverflow);
        }
        return shift;
    }

    // An offset of the open document in the merged text.
    std::expected<uint64_t, Error> mapped(uint64_t offset) const {
        std::size_t appliedIndex = 0;
        // Offsets inside a payload or at either end stay with its bytes; between two touching
        // payloads the earlier one wins. applied is a subsequence of patches, so one running index
        // keeps both in step.
        for (const ProjectedPatch& patch : patches) {
            const ByteRange& current = patch.payload.change.currentRange;
            const bool isApplied = appliedIndex < applied.size() && applied[appliedIndex] == &patch;
            if (current.lowerBound <= offset && offset <= current.upperBound) {
                ByteRange place = isApplied ? merged[appliedIndex] : patch.target;
                // A payload the disk already holds has no merged range, so its place is its disk
                // target moved by the applied patches before it.
                if (!isApplied) {
                    const auto shift = appliedShift(patch.target.lowerBound);
                    const auto lower = shift ? LiveEditArithmetic::moved(place.lowerBound, *shift) : std::nullopt;
                    if (!lower) return std::unexpected(Error::arithmeticOverflow);
                    place = {*lower, *lower + place.count()};
                }
                return place.lowerBound + std::min(offset - current.lowerBound, place.count());
            }
            if (isApplied) ++appliedIndex;
        }
        // Outside every payload the offset goes back to the baseline, on to the disk, then into
        // the merged text. Offset 30 behind a payload that turned [10, 12) into 5 bytes is
        // baseline 27; with 4 bytes inserted on disk at 0 it is 31 there, and the applied patch's
        // +3 makes it 34.
        int64_t localShift = 0;
        for (const ProjectedPatch& patch : patches) {
            if (patch.payload.change.currentRange.upperBound > offset) continue;
            const auto next = LiveEditArithmetic::sum(localShift, patch.payload.change.delta());
            if (!next) return std::unexpected(Error::arithmeticOverflow);
            localShift = *next;
        }
        // INT64_MIN has no positive counterpart, so negating it would overflow.
        const auto base = localShift == INT64_MIN ? std::nullopt : LiveEditArithmetic::moved(offset, -localShift);
        if (!base) return std::unexpected(Error::arithmeticOverflow);
        const auto onDisk = mapOffset(regions, *base);
        if (!onDisk) return std::unexpected(onDisk.error());
        const auto shift = appliedShift(*onDisk);
        const auto result = shift ? LiveEditArithmetic::moved(*onDisk, *shift) : std::nullopt;
        if (!result) return std::unexpected(Error::arithmeticOverflow);
        return *result;
    }
};

// Baseline bytes the disk changed and a conflicting patch's target took in
// beyond the payload's own base range: the open document still holds them,
// the merged text does not. Each becomes a region with an empty new range
// beside the user's bytes, so offsets after it keep matching bytes.
std::expected<Regions, Error> droppedRegions(const Merge& merge) {
    struct Part {
        ByteRange baseline;
        bool beforeBase = false;
    };
    std::vector<Part> parts;
    for (const ProjectedPatch* patch : merge.applied) {
        if (patch->overlaps.empty()) continue;
        const ByteRange& base = patch->payload.change.baseRange;
        // For base [15, 25) and span [10, 25) the part is [10, 15), to be placed before the user's
        // bytes.
        if (patch->baselineSpan.lowerBound < base.lowerBound)
            parts.push_back({{patch->baselineSpan.lowerBound, base.lowerBound}, true});
        if (base.upperBound < patch->baselineSpan.upperBound)
            parts.push_back({{base.upperBound, patch->baselineSpan.upperBound}, false});
    }
    std::sort(parts.begin(), parts.end(),
              [](const Part& a, const Part& b) { return a.baseline.lowerBound < b.baseline.lowerBound; });

    // Without the bytes of earlier parts and of every payload's base range;
    // an insertion inside a part splits it.
    std::vector<Part> pieces;
    // covered is the end of the last part kept, so baseline bytes that two patches both took in
    // are dropped once.
    uint64_t covered = 0;
    for (Part part : parts) {
        part.baseline.lowerBound = std::max(part.baseline.lowerBound, covered);
        if (part.baseline.lowerBound >= part.baseline.upperBound) continue;
        covered = part.baseline.upperBound;
        std::vector<ByteRange> remaining = {part.baseline};
        for (const ProjectedPatch& patch : merge.patches) {
            const ByteRange& base = patch.payload.change.baseRange;
            std::vector<ByteRange> next;
            for (const ByteRange& piece : remaining) {
                // An empty base range cuts only when strictly inside the piece. It removes no
                // baseline byte, but the open document holds inserted bytes there, which must not
                // fall in a dropped range.
                const bool cuts = base.isEmpty() ? piece.lowerBound < base.lowerBound && base.lowerBound < piece.upperBound
                                                 : base.lowerBound < piece.upperBound && piece.lowerBound < base.upperBound;
                if (!cuts) {
                    next.push_back(piece);
                    continue;
                }
                if (piece.lowerBound < base.lowerBound) next.push_back({piece.lowerBound, base.lowerBound});
                if (base.upperBound < piece.upperBound) next.push_back({base.upperBound, piece.upperBound});
            }
            remaining = std::move(next);
        }
        for (const ByteRange& piece : remaining) pieces.push_back({piece, part.beforeBase});
    }

    Regions regions;
    for (const Part& piece : pieces) {
        // Old-document offsets: moved by the payloads before (an insertion
        // at the lower end lies before the piece, one at the upper end after).
        int64_t lowerShift = 0;
        // The two ends need separate shifts: 4 bytes inserted at 10 move piece [10, 15) to [14,
        // 19), while the same insertion at 15 leaves it at [10, 15).
        int64_t upperShift = 0;
        for (const ProjectedPatch& patch : merge.patches) {
            const ByteRange& base = patch.payload.change.baseRange;
            const int64_t delta = patch.payload.change.delta();
            if (base.upperBound <= piece.baseline.lowerBound) lowerShift += delta;
            if (base.upperBound <= piece.baseline.upperBound &&
                !(base.isEmpty() && base.lowerBound == piece.baseline.upperBound)) {
                upperShift += delta;
            }
        }
        const auto oldLower = LiveEditArithmetic::moved(piece.baseline.lowerBound, lowerShift);
        const auto oldUpper = LiveEditArithmetic::moved(piece.baseline.upperBound, upperShift);
        if (!oldLower || !oldUpper) return std::unexpected(Error::arithmeticOverflow);
        // Next to the user's bytes of the applied patch beside it.
        uint64_t position = 0;
        if (piece.beforeBase) {
            // Going down, the last write wins and leaves the nearest applied patch at or after the
            // piece. The patch the piece came from always qualifies, so position is set.
            for (std::size_t index = merge.applied.size(); index-- > 0;) {
                if (merge.applied[index]->payload.change.baseRange.lowerBound >= piece.baseline.upperBound)
                    position = merge.merged[index].lowerBound;
            }
        } else {
            // Going up, the last write leaves the nearest applied patch that ends at or before the
            // piece.
            for (std::size_t index = 0; index < merge.applied.size(); ++index) {
                if (merge.applied[index]->payload.change.baseRange.upperBound <= piece.baseline.lowerBound)
                    position = merge.merged[index].upperBound;
            }
        }
        regions.push_back({{*oldLower, *oldUpper}, {position, position}});
    }
    return regions;
}

} // namespace

std::expected<EditorLiveConflictReplayResult, EditorLiveReplayFailure>
replayWithLocalConflicts(std::vector<EditorLiveLocalPayload> payloads, EditorSelection currentSelection,
                         const std::shared_ptr<const VeltoMappedDocument>& onto,
                         std::span<const EditorLiveExternalChange> externalChanges) {
    auto built = replayRegions(externalChanges);
    if (!built) return std::unexpected(built.error());
    const Regions regions = std::move(*built);

    // Stable, so an insertion and a replacement at the same start keep the caller's order;
    // checkPayloads accepts them only with the insertion first.
    std::stable_sort(payloads.begin(), payloads.end(), [](const auto& a, const auto& b) {
        return a.change.baseRange.lowerBound < b.change.baseRange.lowerBound;
    });
    if (auto checked = checkPayloads(payloads); !checked) return std::unexpected(checked.error());

    EditorLiveConflictReplayResult result;
    std::vector<ProjectedPatch> patches;
    patches.reserve(payloads.size());
    uint64_t diskBudget = patchBudget;
    for (EditorLiveLocalPayload& payload : payloads) {
        auto patch = projected(regions, std::move(payload), onto->mappedBytes(), diskBudget);
        if (!patch) return std::unexpected(patch.error());
        if (patch->identical) ++result.resolvedIdenticalPatchCount;
        patches.push_back(std::move(*patch));
    }

    Merge merge{regions, patches, {}, {}};
    for (const ProjectedPatch& patch : patches) {
        if (patch.identical) continue;
        // Touching targets pass, shared bytes do not: if the disk turned [10, 20) into [10, 13),
        // payloads at [10, 12) and [15, 17) both snap to [10, 13) and the second is refused.
        if (!merge.applied.empty() && patch.target.lowerBound < merge.applied.back()->target.upperBound) {
            return std::unexpected(Error::overlap);
        }
        merge.applied.push_back(&patch);
    }

    auto created = LiveReplaySupport::newEditPath(onto);
    if (!created) return std::unexpected(created.error());
    EditorEditPath& path = **created;

    auto merged = mergedRanges(merge.applied);
    if (!merged) return std::unexpected(merged.error());
    merge.merged = std::move(*merged);

    const auto anchor = merge.mapped(currentSelection.anchor);
    if (!anchor) return std::unexpected(anchor.error());
    const auto focus = merge.mapped(currentSelection.focus);
    if (!focus) return std::unexpected(focus.error());
    const EditorSelection selection(*anchor, *focus);

    // Overlap checks come before any edit, so a refusal leaves the new path untouched.
    std::vector<bool> overlapped(regions.size(), false);
    for (const ProjectedPatch& patch : patches) {
        // An overlapped region is left out of the integration below because the applied patch over
        // it accounts for those bytes. An identical payload is not applied and cannot do so, so
        // the replay is refused.
        if (patch.identical && !patch.overlaps.empty()) return std::unexpected(Error::overlap);
        for (int64_t index : patch.overlaps) overlapped[static_cast<std::size_t>(index)] = true;
    }
    std::vector<RangeEdit> localEdits;
    // All payloads count here, identical ones too, because the open document holds every one of
    // them; the shift of the new range below counts applied patches only.
    for (const ProjectedPatch& patch : patches) localEdits.push_back({patch.payload.change.baseRange, patch.payload.change.delta()});
    Regions integration;
    for (std::size_t index = 0; index < regions.size(); ++index) {
        if (overlapped[index]) continue;
        const ReplayRegion& region = regions[index];
        auto old = LiveReplaySupport::movedThrough(region.oldRange, localEdits);
        if (!old) return std::unexpected(old.error());
        // The new range moves by the applied patches before the region in the
        // baseline. One whose target takes in the region's new bytes leaves
        // the region nowhere to go; an empty new range (bytes the disk
        // deleted) right where the target of a later payload starts is no
        // collision.
        int64_t shift = 0;
        for (const ProjectedPatch* patch : merge.applied) {
            const ByteRange& base = patch->payload.change.baseRange;
            const bool before = region.oldRange.upperBound <= base.lowerBound;
            if (collides(region.newRange, patch->target) && !(region.newRange.isEmpty() && before)) {
                return std::unexpected(Error::overlap);
            }
            if (base.upperBound <= region.oldRange.lowerBound &&
                !LiveEditArithmetic::addSizeChange(shift, patch->payload.replacement.size(), patch->target.count())) {
                return std::unexpected(Error::arithmeticOverflow);
            }
        }
        auto moved = LiveReplaySupport::movedBy(region.newRange, shift);
        if (!moved) return std::unexpected(moved.error());
        integration.push_back({*old, *moved});
    }
    auto dropped = droppedRegions(merge);
    if (!dropped) return std::unexpected(dropped.error());
    integration.insert(integration.end(), dropped->begin(), dropped->end());
    // Both lists carry open-document offsets, so they can be merged by old start; on a tie the
    // carried regions stay ahead of the dropped ones.
    std::stable_sort(integration.begin(), integration.end(), [](const ReplayRegion& a, const ReplayRegion& b) {
        return a.oldRange.lowerBound < b.oldRange.lowerBound;
    });

    // With nothing to apply, the disk text already is the merged text and only the selection
    // moves.
    if (merge.applied.empty()) {
        path.moveSelection(selection);
    } else {
        EditPlan plan;
        // Listed from the last target to the first, so that an edit shifts no target still to come
        // and each can keep its disk offsets; movedConflicts also takes edits one by one in listed
        // order.
        for (std::size_t index = merge.applied.size(); index-- > 0;) {
            plan.edits.push_back({merge.applied[index]->target, merge.applied[index]->payload.replacement});
        }
        plan.selectionAfter = selection;
        plan.coalescing = UndoCoalescingClass::structural;
        plan.presentationIntent = EditorEditPresentationIntent::none;
        // Copied here because apply takes the plan by move.
        result.localPlans.push_back(plan);
        if (auto applied = path.apply(std::move(plan)); !applied) return std::unexpected(applied.error());
    }
    path.breakCoalescing();

    // localChanges and retainedOriginalChanges get one entry per applied patch and stay parallel;
    // a conflict carries the merged range, so it holds in the text after the plan.
    for (std::size_t index = 0; index < merge.applied.size(); ++index) {
        const ProjectedPatch& patch = *merge.applied[index];
        result.localChanges.push_back({patch.target, merge.merged[index]});
        if (!patch.overlaps.empty()) {
            result.conflicts.push_back({merge.merged[index], patch.payload.replacement, patch.disk});
        }
        result.retainedOriginalChanges.push_back(patch.payload.change);
    }
    result.integration = EditorLiveIntegrationPlan(std::nullopt, std::move(integration));
    result.editPath = std::move(*created);
    return result;
}

} // namespace velto::EditorLiveEdits
