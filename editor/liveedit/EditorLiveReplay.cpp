#include "editor/liveedit/EditorLiveReplay.hpp"

#include <algorithm>

#include "editor/liveedit/EditorLiveChangeTracker.hpp"
#include "editor/liveedit/EditorLiveRegionList.hpp"
#include "editor/liveedit/LiveEditArithmetic.hpp"
#include "editor/liveedit/LiveReplaySupport.hpp"

namespace velto::EditorLiveEdits {

namespace {

using LiveReplaySupport::RangeEdit;
using Regions = std::vector<ReplayRegion>;

std::vector<RangeEdit> rangeEdits(const std::vector<ByteEdit>& edits) {
    std::vector<RangeEdit> result;
    result.reserve(edits.size());
    for (const ByteEdit& edit : edits) result.push_back({edit.replacedRange, edit.delta()});
    return result;
}

// The region the record's single edit already made on disk, or nothing.
std::optional<std::size_t> identicalRegion(const Regions& regions, const ByteEdit& edit, const MarkdownSource& combined) {
    for (std::size_t index = 0; index < regions.size(); ++index) {
        const ReplayRegion& region = regions[index];
        if (region.oldRange != edit.replacedRange || region.newRange.count() != edit.replacement.size()) continue;
        if (region.newRange.upperBound > combined.byteCount()) return std::nullopt;
        // Replayed records never reach into a region, so its bytes in the
        // combined text are the disk's.
        if (combined.readBytes(region.newRange) != edit.replacement) return std::nullopt;
        return index;
    }
    return std::nullopt;
}

// The regions once the local document holds an edit the disk made too.
std::expected<Regions, EditorLiveIntegrationError> withoutIdentical(const Regions& regions, std::size_t resolved,
                                                                    const ByteEdit& edit) {
    Regions result;
    result.reserve(regions.size() - 1);
    const RangeEdit local{edit.replacedRange, edit.delta()};
    for (std::size_t index = 0; index < regions.size(); ++index) {
        if (index == resolved) continue;
        auto old = LiveReplaySupport::movedThrough(regions[index].oldRange, std::span(&local, 1));
        if (!old) return std::unexpected(old.error());
        result.push_back({*old, regions[index].newRange});
    }
    return result;
}

} // namespace

std::expected<EditorLiveReplayResult, EditorLiveReplayFailure>
replay(const EditorUndoReplaySnapshot& snapshot, EditorSelection currentSelection,
       const std::shared_ptr<const VeltoMappedDocument>& onto, std::span<const EditorLiveExternalChange> externalChanges) {
    using Error = EditorLiveIntegrationError;
    const int64_t recordCount = static_cast<int64_t>(snapshot.records.size());
    if (snapshot.appliedCount < 0 || snapshot.appliedCount > recordCount) return std::unexpected(Error::invalidReplay);

    auto initial = replayRegions(externalChanges);
    if (!initial) return std::unexpected(initial.error());
    Regions regions = std::move(*initial);
    Regions appliedRegions = regions;

    auto created = LiveReplaySupport::newEditPath(onto);
    if (!created) return std::unexpected(created.error());
    EditorEditPath& path = **created;

    EditorLiveReplayResult result;
    for (int64_t index = 0; index < recordCount; ++index) {
        const EditorUndoReplayRecord& record = snapshot.records[static_cast<std::size_t>(index)];
        std::optional<std::size_t> resolved;
        if (record.forwardEdits.size() == 1 && !regions.empty()) {
            resolved = identicalRegion(regions, record.forwardEdits.front(), *path.source());
        }
        if (resolved) {
            auto remaining = withoutIdentical(regions, *resolved, record.forwardEdits.front());
            if (!remaining) return std::unexpected(remaining.error());
            regions = std::move(*remaining);
            ++result.resolvedIdenticalActionCount;
        } else {
            const auto before = LiveReplaySupport::mapSelection(regions, record.selectionBefore);
            if (!before) return std::unexpected(before.error());

            // The regions after the record; an edit that reaches into a region
            // fails here, before anything is mapped. An edit apart from every
            // region keeps its length when mapped, so both ranges of a region
            // move by the size changes of the edits before it in the local
            // document. (Ordering in the combined text instead would put a
            // region the disk deleted, now empty, after an edit that follows
            // it directly, or refuse that edit as a collision.)
            const std::vector<RangeEdit> localEdits = rangeEdits(record.forwardEdits);
            Regions next = regions;
            for (ReplayRegion& region : next) {
                const auto shift = LiveReplaySupport::shiftThrough(region.oldRange, localEdits);
                if (!shift) return std::unexpected(shift.error());
                const auto old = LiveReplaySupport::movedBy(region.oldRange, *shift);
                const auto moved = LiveReplaySupport::movedBy(region.newRange, *shift);
                if (!old) return std::unexpected(old.error());
                if (!moved) return std::unexpected(moved.error());
                region = {*old, *moved};
            }
            std::vector<ByteEdit> transformed = record.forwardEdits;
            for (ByteEdit& edit : transformed) {
                const auto lower = mapOffset(regions, edit.replacedRange.lowerBound);
                const auto upper = mapOffset(regions, edit.replacedRange.upperBound);
                if (!lower) return std::unexpected(lower.error());
                if (!upper) return std::unexpected(upper.error());
                edit.replacedRange = {*lower, *upper};
            }
            const auto after = LiveReplaySupport::mapSelection(next, record.selectionAfter);
            if (!after) return std::unexpected(after.error());

            path.moveSelection(*before);
            // Each record stays a step of its own: merged typing would undo
            // a redoable record together with an applied one.
            path.breakCoalescing();
            EditPlan plan{std::move(transformed), *after, record.coalescingClass, record.presentationIntent};
            if (index < snapshot.appliedCount) result.localPlans.push_back(plan);
            if (auto applied = path.apply(std::move(plan)); !applied) return std::unexpected(applied.error());
            regions = std::move(next);
        }
        if (index + 1 == snapshot.appliedCount) appliedRegions = regions;
    }

    const int64_t keptCount = static_cast<int64_t>(result.localPlans.size());
    while (path.history().undoDepth() > keptCount) {
        auto undone = path.undo();
        if (!undone) return std::unexpected(undone.error());
        if (!*undone) return std::unexpected(Error::invalidReplay);
    }

    const auto selection = LiveReplaySupport::mapSelection(appliedRegions, currentSelection);
    if (!selection) return std::unexpected(selection.error());
    path.moveSelection(*selection);
    path.breakCoalescing();

    EditorLiveChangeTracker tracker;
    for (const EditPlan& plan : result.localPlans) {
        for (const ByteEdit& edit : plan.edits) {
            if (!tracker.fold(edit.replacedRange, edit.replacement.size())) return std::unexpected(Error::arithmeticOverflow);
        }
    }
    result.localChanges = tracker.localChanges();
    result.integration = EditorLiveIntegrationPlan(std::nullopt, std::move(appliedRegions));
    result.editPath = std::move(*created);
    return result;
}

} // namespace velto::EditorLiveEdits
