#include "desktop/document/VeltoMacDocument.hpp"

#include <algorithm>
#include <limits>

#include "editor/liveedit/EditorLiveEditLimits.hpp"

namespace velto {

namespace {

int64_t cappedSigned(uint64_t value) {
    return static_cast<int64_t>(std::min<uint64_t>(value, std::numeric_limits<int64_t>::max()));
}

// Where the disk's bytes of a conflict stand once they replace it: l to l
// plus their length, the empty range at 0 when that overflows.
ByteRange diskFeedbackRange(const EditorLiveConflict& conflict) {
    const uint64_t lower = conflict.range.lowerBound;
    uint64_t upper = 0;
    if (__builtin_add_overflow(lower, static_cast<uint64_t>(conflict.disk.size()), &upper)) return {0, 0};
    return {lower, upper};
}

} // namespace

void VeltoMacDocument::resolveLiveEditConflict(int64_t index, VeltoMacLiveEditConflictAction action) {
    if (index < 0 || static_cast<uint64_t>(index) >= liveEditConflicts_.size()) return;
    const auto position = liveEditConflicts_.begin() + static_cast<std::ptrdiff_t>(index);
    switch (action) {
    case VeltoMacLiveEditConflictAction::keepMine:
        // The local bytes stay, still a local change against the baseline.
        liveEditConflicts_.erase(position);
        liveEditConflictsDidChange();
        return;
    case VeltoMacLiveEditConflictAction::editMerge: {
        if (!canvas_) return;
        const ByteRange range = position->range;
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
    const bool diskStillFits = editPath_ && liveEditBaseline_ && path && savedExternalDiskState_ &&
                               savedExternalDiskState_->kind() == VeltoExternalDiskState::Kind::file &&
                               VeltoExternalDiskState::inspect(*path) == *savedExternalDiskState_;
    if (!diskStillFits) {
        showLiveEditPausedFeedback("Disk changed again — review the newest version first");
        return;
    }
    const auto unsafe = [this] {
        showLiveEditPausedFeedback("Could not apply the disk version safely — your text is unchanged");
    };
    std::optional<std::vector<EditorLiveLocalPayload>> payloads = currentLiveEditPayloads();
    if (!payloads) return unsafe();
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
        const auto at = static_cast<std::size_t>(payload - payloads->begin());
        if (payload == payloads->end() || at >= replay->localChanges.size()) return unsafe();
        moved.push_back({replay->localChanges[at].currentRange, other->mine, other->disk});
    }
    adoptLiveEditReplay(std::move(*replay), std::move(moved), diskFeedbackRange(*position), *path,
                        savedExternalDiskState_->identity());
}

std::optional<std::vector<EditorLiveLocalPayload>> VeltoMacDocument::currentLiveEditPayloads() const {
    if (!editPath_ || !liveEditTracker_.isAvailable()) return std::nullopt;
    std::vector<EditorLiveLocalPayload> payloads;
    uint64_t total = 0;
    const MarkdownSource& source = *editPath_->source();
    for (const EditorLiveLocalChange& change : liveEditTracker_.localChanges()) {
        const uint64_t count = change.currentRange.count();
        const auto budget = static_cast<uint64_t>(EditorLiveEdits::maximumPatchBytes);
        if (count > budget || (total += count) > budget) return std::nullopt;
        std::vector<uint8_t> bytes = source.readBytes(change.currentRange);
        if (bytes.size() < count) return std::nullopt;
        payloads.push_back({change, std::move(bytes)});
    }
    return payloads;
}

void VeltoMacDocument::adoptLiveEditReplay(EditorLiveConflictReplayResult replay,
                                           std::vector<EditorLiveConflict> conflicts, ByteRange feedback,
                                           const std::string& fileSystemPath,
                                           const VeltoRecoveryBaseIdentity& identity) {
    stopExternalFileMonitor();
    if (editPath_) editPath_->setDidCommitMutation(nullptr);
    if (editRecovery_) editRecovery_->discard();
    editRecovery_.reset();
    editPath_ = replay.editPath;
    liveEditBaselineIsSnapshot_ = true;
    savedExternalDiskState_ = VeltoExternalDiskState::file(identity);
    savedStateIdentity_ = 0;
    editPath_->breakCoalescing();
    liveEditTracker_.reset(replay.localChanges);
    clearRecoveryAndExternalChangeState();
    liveEditConflicts_ = std::move(conflicts);
    liveEditMissingPathPause_ = false;
    liveEditPauseMessage_.reset();
    liveEditConflictSheetSuppressed_ = false;
    liveEditRaceCount_ = 0;
    adoptModificationDate(identity);

    // A fresh journal for the new text, holding the local changes; without
    // one, local edits are still followed.
    auto attached =
        VeltoMacEditRecovery::attach(fileSystemPath, identity, *editPath_, std::nullopt, false, {}, environment_.recovery);
    if (attached) {
        editRecovery_ = std::shared_ptr<VeltoMacEditRecovery>(std::move(*attached));
        recoveryOutcome_ = editRecovery_->openOutcome();
        installRecoveryObservers(editRecovery_, editPath_);
        for (const EditPlan& plan : replay.localPlans) {
            if (editRecovery_->record(EditorCommittedMutation::apply(plan), false)) continue;
            recoveryFailure_ = editRecovery_->failureDescription().value_or(
                "Crash recovery is unavailable. Save the document now.");
            break;
        }
    } else {
        recoveryFailure_ = "Crash recovery is unavailable: " + attached.error().description() + ".";
        installRecoveryObservers(nullptr, editPath_);
    }

    if (canvas_) {
        std::vector<ByteRange> changedRanges;
        for (const EditorLiveIntegrationRegion& region : replay.integration.regions)
            changedRanges.push_back(region.newRange);
        canvas_->adoptLiveEditPath(editPath_, feedback, &replay.integration, 0, std::move(changedRanges));
        canvas_->setLiveEditConflicts(liveEditConflicts_, true);
        refreshTooltip();
    } else {
        const bool clean = editPath_->stateIdentity() == savedStateIdentity_;
        platformUpdateChangeCount(clean ? ChangeType::cleared : ChangeType::done);
        if (clean) refreshWindowTitles();
    }
    refreshWindowTitles();
    adoptDiskIdentity(fileSystemPath, true, false);
    if (environment_.updateMainMenu) environment_.updateMainMenu();
    if (pendingLiveSave_) {
        environment_.mainQueue.async([self = QPointer<VeltoMacDocument>(this)] {
            if (self) self->resumePendingLiveSave();
        });
    }
}

void VeltoMacDocument::liveEditConflictsDidChange() {
    if (canvas_) canvas_->setLiveEditConflicts(liveEditConflicts_, false);
    refreshTooltip();
    refreshWindowTitles();
    if (environment_.updateMainMenu) environment_.updateMainMenu();
}

void VeltoMacDocument::showLiveEditPausedFeedback(const std::string& sentence) {
    liveEditCalls_.push_back("showLiveEditPausedFeedback:" + sentence);
    if (canvas_) canvas_->showLiveEditPausedFeedback(sentence);
}

} // namespace velto
