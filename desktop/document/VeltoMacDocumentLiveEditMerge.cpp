// Merging another program's change into the open document: the debounced
// check, the background scan, the replay of the local edits, the replacement
// journal's staging and the adoption of the merged text.
#include <algorithm>

#include "desktop/document/VeltoMacDocument.hpp"
#include "desktop/documents/VeltoMacLiveEditSnapshot.hpp"
#include "editor/liveedit/EditorLiveDiff.hpp"
#include "editor/liveedit/EditorLiveEditLimits.hpp"
#include "editor/liveedit/EditorLiveReplay.hpp"
#include "editor/liveedit/LiveEditArithmetic.hpp"

namespace velto {

namespace {

// Carries a disk version that differs from the saved one into the open document in stages: a
// delayed check, a scan that snapshots and diffs the file, a replay of the local edits onto the
// snapshot, a recovery journal built in the background, and adoption. Edits, saves and further
// disk changes can happen between stages, so the later ones check the attempt generation, the
// attempt state and the file identity again before going on. The document's own edit path stays
// untouched until adoption swaps it. An attempt that cannot finish is either scheduled again or
// ends in a pause with a reason.
constexpr double longestCheckDelay = 0.5;
// The counter is raised before it is compared, so races 1, 2 and 3 schedule another check and the
// fourth pauses. Adopting or pausing sets the count back to 0.
constexpr int64_t racesBeforePause = 4;
constexpr uint64_t safePrefixMargin = 64;
constexpr std::string_view unmergeableSentence =
    "Live Edits paused \u2014 the change overlaps local work or exceeds the safe limit";

// Compares the whole state, so a missing file fails just as a file with another identity does.
bool isFile(const VeltoExternalDiskState& state, const VeltoRecoveryBaseIdentity& identity) {
    return state == VeltoExternalDiskState::file(identity);
}

// Keeps the order of the conflicts. Publishing compares two such lists element by element, so a
// reordering would count as a change.
std::vector<ByteRange> rangesOf(const std::vector<EditorLiveConflict>& conflicts) {
    std::vector<ByteRange> ranges;
    for (const EditorLiveConflict& conflict : conflicts) ranges.push_back(conflict.range);
    return ranges;
}

} // namespace

void VeltoMacDocument::scheduleLiveEditCheck() { scheduleLiveEditCheck(liveEditMinimumRetryDelay); }

// At most one check waits at a time, and none is queued while an attempt is open. Code that wants
// a retry must therefore reset liveEditAttemptState_ before calling this, or the request is
// silently dropped.
void VeltoMacDocument::scheduleLiveEditCheck(double delay) {
    if (!followsLiveEdits_ || liveEditAttemptState_ || liveEditDebounceScheduled_) return;
    liveEditDebounceScheduled_ = true;
    // The wait is capped, so a request for 2 seconds runs after 0.5. The generation is captured
    // now, which lets a pause or a switch-off in the meantime invalidate the queued check.
    environment_.mainQueue.asyncAfter(std::min(delay, longestCheckDelay),
                                      [self = QPointer<VeltoMacDocument>(this), generation = liveEditAttemptGeneration_] {
                                          if (self) self->runLiveEditCheck(generation);
                                      });
}

void VeltoMacDocument::runLiveEditCheck(uint64_t generation) {
    const auto path = documentPath();
    // A check from an older generation leaves without touching the scheduled flag, because that
    // flag may by now belong to a newer check.
    if (!followsLiveEdits_ || generation != liveEditAttemptGeneration_ || !path) return;
    liveEditDebounceScheduled_ = false;
    const VeltoExternalDiskState state = VeltoExternalDiskState::inspect(*path);
    // A state equal to the saved one means there is nothing to merge, for instance when the file
    // was put back before the delay ran out.
    if (std::optional(state) != savedExternalDiskState_) startLiveEditScan(state);
}

// Works from its arguments alone and reports through the outcome, which handleLiveEditScanOutcome
// later checks against the document's current state.
VeltoMacLiveEditScanOutcome VeltoMacDocument::scanLiveEditChange(const std::string& fileSystemPath,
                                                                 const VeltoRecoveryBaseIdentity& expecting,
                                                                 const VeltoMappedDocument& baseline,
                                                                 DocumentFileSystemCalls& calls) {
    auto snapshot = VeltoMacLiveEditSnapshot::capture(fileSystemPath, expecting, calls);
    if (!snapshot) {
        const auto* own = std::get_if<VeltoMacLiveEditSnapshotError>(&snapshot.error());
        // A file that changed while it was being copied is a race and may be retried. Other
        // capture errors become Failed, which pauses Live Edits.
        if (own && own->code == VeltoMacLiveEditSnapshotError::Code::changedDuringSnapshot) {
            return {VeltoMacLiveEditScanOutcome::ChangedAgain{}};
        }
        return {VeltoMacLiveEditScanOutcome::Failed{message(snapshot.error())}};
    }
    // Invalid text ends the scan before the diff, so the replay is not handed a snapshot that
    // failed this check. The byte offset goes into the reason shown for the pause.
    if (const auto fault = (*snapshot)->inspectText().invalidUTF8Offset) {
        return {VeltoMacLiveEditScanOutcome::Failed{"the disk version is not valid UTF-8 at byte " +
                                                    std::to_string(*fault)}};
    }
    // Needs its own statement ahead of the return: the braces there are evaluated left to right,
    // and the snapshot would already be moved away when the diff read it.
    EditorLiveDiffResult diff = EditorLiveEdits::diff(baseline, **snapshot);
    return {VeltoMacLiveEditScanOutcome::Ready{std::move(*snapshot), expecting, std::move(diff)}};
}

// Decides what a finished scan leads to: dropped when stale, paused when it failed, retried when
// the file raced or the user is still typing, and otherwise passed to prepareLiveEditReplay.
void VeltoMacDocument::handleLiveEditScanOutcome(VeltoMacLiveEditScanOutcome outcome,
                                                 const VeltoExternalDiskState& state, uint64_t generation) {
    // The attempt must still be the one this scan was started for. A stale outcome changes
    // nothing, since the stored attempt may belong to a later scan.
    if (!followsLiveEdits_ || generation != liveEditAttemptGeneration_ || liveEditAttemptState_ != state) return;
    // A save is replacing the file; its adoption inspects the disk again.
    if (saveInFlight_) {
        liveEditAttemptState_.reset();
        return;
    }
    const auto pauseRecording = [this](const std::string& reason, const VeltoExternalDiskState& recorded) {
        if (!followsLiveEdits_) return;
        // Pausing comes first because it sets the suppression flag, which keeps
        // recordExternalChange from announcing the general disk-change message on top of the pause
        // reason.
        pauseLiveEdits(reason);
        recordExternalChange(recorded, false);
    };
    const auto path = documentPath();
    if (!path) return pauseRecording("Live Edits paused \u2014 the document no longer has a file path", state);
    const auto lostRace = [this, &path, &pauseRecording] {
        // Cleared before the retry below, since scheduleLiveEditCheck ignores requests while an
        // attempt is open.
        liveEditAttemptState_.reset();
        const VeltoExternalDiskState inspected = VeltoExternalDiskState::inspect(*path);
        if (++liveEditRaceCount_ < racesBeforePause) return scheduleLiveEditCheck();
        pauseRecording("Live Edits paused \u2014 the file changed again while it was being checked", inspected);
    };
    if (const auto* failed = std::get_if<VeltoMacLiveEditScanOutcome::Failed>(&outcome.value)) {
        liveEditAttemptState_.reset();
        return pauseRecording("Live Edits paused \u2014 " + failed->reason, VeltoExternalDiskState::inspect(*path));
    }
    if (std::holds_alternative<VeltoMacLiveEditScanOutcome::ChangedAgain>(outcome.value)) return lostRace();

    // Failed and ChangedAgain have returned above, so Ready is the alternative left. It is taken
    // by reference and moved into the replay further down.
    auto& ready = std::get<VeltoMacLiveEditScanOutcome::Ready>(outcome.value);
    const double elapsed = uptime() - lastLocalEditUptime_;
    // Merging waits until the last local edit is old enough and no input is being composed, so
    // text does not shift under someone typing.
    if (elapsed < liveEditQuietPeriod || (editPath_ && editPath_->inputting()) || (canvas_ && canvas_->hasMarkedText())) {
        liveEditAttemptState_.reset();
        // Waits only for the rest of the quiet period. When composition is the sole obstacle the
        // difference can be zero or negative, and the minimum retry delay applies instead.
        return scheduleLiveEditCheck(std::max(liveEditQuietPeriod - elapsed, liveEditMinimumRetryDelay));
    }
    const VeltoExternalDiskState inspected = VeltoExternalDiskState::inspect(*path);
    // The diff describes the snapshot, so it is of use only while the file on disk still has the
    // identity that was captured.
    if (!isFile(inspected, ready.identity)) return lostRace();
    auto prepared = prepareLiveEditReplay(std::move(ready), *path);
    // Success leaves liveEditAttemptState_ set on purpose: the journal is still being staged, and
    // the open attempt keeps other checks out until publishPreparedLiveEdit clears it.
    if (prepared) return;
    const auto* own = std::get_if<VeltoMacLiveEditError>(&prepared.error());
    // Only a changed file is worth another try here. The remaining errors, such as an overlap or
    // an exceeded limit, pause with the general sentence.
    if (own && *own == VeltoMacLiveEditError::changedAgain) return lostRace();
    liveEditAttemptState_.reset();
    pauseRecording(std::string(unmergeableSentence), inspected);
}

// Builds the merged edit path beside the current one and hands it to the background for
// journaling. A returned success means staging has begun, not that the document shows the merged
// text.
std::expected<void, VeltoMacLiveEditFailure>
VeltoMacDocument::prepareLiveEditReplay(VeltoMacLiveEditScanOutcome::Ready ready, const std::string& fileSystemPath) {
    using Error = VeltoMacLiveEditError;
    if (!editPath_ || editPath_->inputting() || (canvas_ && canvas_->hasMarkedText()) ||
        !liveEditTracker_.isAvailable()) {
        return std::unexpected(Error::unavailable);
    }
    // The history is taken relative to the saved state, so replaying it onto the snapshot brings
    // back the unsaved local work.
    std::optional<EditorUndoReplaySnapshot> history = editPath_->history().replaySnapshot(savedStateIdentity_);
    if (!history) return std::unexpected(Error::unavailable);

    // The external changes; a diff over budget is taken only when every local
    // edit lies before the first byte that differs.
    std::vector<EditorLiveExternalChange> externalChanges;
    const bool located = ready.diff.kind() != EditorLiveDiffResult::Kind::limitExceeded;
    if (located) {
        externalChanges = *ready.diff.externalChanges();
    } else if (history->appliedCount <= 0) {
        // With no applied local edits nothing has to be placed, so an empty history lets the disk
        // version be taken whole even though the differences were not located.
        history = EditorUndoReplaySnapshot{};
    } else {
        // Only applied records are carried over when the differences are unknown. With 5 records
        // and an applied count of 3, the last 2 are cut and cannot be redone after the merge.
        history->records.resize(std::min(history->records.size(), static_cast<std::size_t>(history->appliedCount)));
        const auto through = liveEditSafePrefixEnd(history->records, history->appliedCount, editPath_->selection());
        const VeltoMappedDocument& baseline = liveEditBaseline_ ? *liveEditBaseline_ : *ready.snapshot;
        // The local edits keep their offsets only if both versions agree on every byte up to this
        // bound. A difference inside it cannot be placed, so the merge is refused.
        if (!through || !EditorLiveEdits::prefixMatches(baseline, *ready.snapshot, *through)) {
            return std::unexpected(Error::limit);
        }
    }
    // Checked before the replay so that work is not spent on a version already replaced on disk.
    if (!isFile(VeltoExternalDiskState::inspect(fileSystemPath), ready.identity)) {
        return std::unexpected(Error::changedAgain);
    }

    VeltoMacPreparedLiveEditPath prepared;
    // Works from the current local changes as payloads rather than from the undo history, so edits
    // that overlap the disk version can be kept as conflicts instead of failing the merge.
    const auto replayWithConflicts = [&](const std::vector<EditorLiveConflict>& previous)
        -> std::expected<VeltoMacPreparedLiveEditPath, VeltoMacLiveEditFailure> {
        const auto payloads = currentLiveEditPayloads();
        if (!payloads) return std::unexpected(Error::limit);
        return replayKeepingLiveEditConflicts(ready.snapshot, *payloads, externalChanges, editPath_->selection(),
                                              previous);
    };
    // Replaying the undo history is tried first. The conflict form is used when that reports an
    // overlap, or straight away when conflicts exist, because those must be carried along.
    if (liveEditConflicts_.empty()) {
        auto replay = EditorLiveEdits::replay(*history, editPath_->selection(), ready.snapshot, externalChanges);
        if (replay) {
            // The integration is left out when no changes were located, and the feedback below
            // relies on that to tell a placed change from an unplaced one.
            prepared = {replay->editPath, std::move(replay->localChanges), std::move(replay->localPlans),
                        externalChanges.empty() ? std::nullopt : std::optional(std::move(replay->integration)), {}};
        } else if (replay.error().isOverlap()) {
            auto merged = replayWithConflicts({});
            if (!merged) return std::unexpected(merged.error());
            prepared = std::move(*merged);
        } else {
            return std::unexpected(replay.error());
        }
    } else {
        auto merged = replayWithConflicts(liveEditConflicts_);
        if (!merged) return std::unexpected(merged.error());
        prepared = std::move(*merged);
    }

    // Three results are possible: no range when the diff found no changes, an empty range at 0
    // when something changed but has no known place, and otherwise the changed range in the
    // combined text.
    std::optional<ByteRange> feedback;
    if (!located) {
        feedback = ByteRange{0, 0};
    } else if (!externalChanges.empty()) {
        const bool placed = prepared.integration && !prepared.integration->regions.empty();
        feedback = placed ? prepared.integration->changedRangeInCombinedDocument : ByteRange{0, 0};
    }
    // The replay took time, so the file is inspected once more before a journal is built on this
    // identity.
    if (!isFile(VeltoExternalDiskState::inspect(fileSystemPath), ready.identity)) {
        return std::unexpected(Error::changedAgain);
    }

    // Records the user's side as the replay saw it. publishPreparedLiveEdit compares these fields
    // with the live document and drops the result if one of them has moved on.
    VeltoMacStagedLiveEdit staged;
    staged.generation = liveEditAttemptGeneration_;
    staged.state = VeltoExternalDiskState::file(ready.identity);
    staged.identity = ready.identity;
    staged.fileSystemPath = fileSystemPath;
    staged.editPath = editPath_;
    staged.stateIdentity = editPath_->stateIdentity();
    staged.sourceGeneration = editPath_->source()->generation();
    staged.selection = editPath_->selection();
    staged.conflictRanges = rangesOf(liveEditConflicts_);
    staged.prepared = std::move(prepared);
    staged.snapshot = std::move(ready.snapshot);
    staged.feedback = feedback;
    // The current journal and those still being retired belong to this document and can exist
    // while the replacement is built, so attach receives them as journals to ignore.
    staged.ignoredJournals.assign(retiringRecoveryURLs_.begin(), retiringRecoveryURLs_.end());
    if (editRecovery_) staged.ignoredJournals.push_back(editRecovery_->filePath());
    environment_.runInBackground([self = QPointer<VeltoMacDocument>(this), staged = std::move(staged),
                                  recovery = environment_.recovery, mainQueue = environment_.mainQueue]() mutable {
        // Only the staged value and the copied environment are used off the main queue. The
        // document pointer is not tested until the work is back there.
        prepareReplacementRecovery(staged, recovery);
        mainQueue.async([self, staged = std::move(staged)]() mutable {
            if (self) {
                self->publishPreparedLiveEdit(std::move(staged));
            } else if (staged.journal) {
                // With the document closed nobody would own the new journal, so it is discarded
                // here rather than left behind.
                staged.journal->discard();
            }
        });
    });
    return {};
}

// Finds an offset that lies beyond the local work, by taking the furthest point touched and adding
// every length change. Replacing bytes 100 to 110 with 4 bytes gives an end of 110 and a shift of
// 6, so with nothing further along the result is 110 + 6 + 64 = 180. An overflow yields no bound,
// which refuses the merge.
std::optional<uint64_t> VeltoMacDocument::liveEditSafePrefixEnd(std::span<const EditorUndoReplayRecord> records,
                                                                int64_t appliedCount,
                                                                EditorSelection selection) const {
    using LiveEditArithmetic::sum;
    uint64_t end = std::max(selection.anchor, selection.focus);
    // The top of the visible text counts as well, so the scroll position also stays within the
    // unchanged prefix.
    if (canvas_) end = std::max(end, canvas_->firstVisibleOffset());
    for (const EditorLiveLocalChange& change : liveEditTracker_.localChanges()) {
        end = std::max(end, change.baseRange.upperBound);
    }
    uint64_t shift = 0;
    // A negative count becomes 0 before the cast, which would otherwise turn it into a huge size.
    const auto applied = static_cast<std::size_t>(std::max<int64_t>(appliedCount, 0));
    for (const EditorUndoReplayRecord& record : records.first(std::min(records.size(), applied))) {
        end = std::max({end, record.selectionBefore.anchor, record.selectionBefore.focus, record.selectionAfter.anchor,
                        record.selectionAfter.focus});
        for (const ByteEdit& edit : record.forwardEdits) {
            const uint64_t lower = edit.replacedRange.lowerBound, upper = edit.replacedRange.upperBound;
            const uint64_t count = edit.replacement.size();
            const auto reach = sum(lower, count);
            const uint64_t removed = upper - lower;
            // Growth and shrinkage both add to the shift, so an edit that adds 10 bytes and one
            // that removes 10 give 20, not 0. Records refer to successive texts, and the sum
            // bounds how far their offsets can drift apart.
            const auto moved = reach ? sum(shift, count > removed ? count - removed : removed - count) : std::nullopt;
            // A sum that overflowed in reach also leaves moved empty, so this one test protects
            // both dereferences below.
            if (!moved) return std::nullopt;
            end = std::max({end, upper, *reach});
            shift = *moved;
        }
    }
    const auto widened = sum(end, shift);
    return widened ? sum(*widened, safePrefixMargin) : std::nullopt;
}

// Replays the payloads and merges the conflicts this creates with earlier ones still standing. The
// result is only returned; liveEditConflicts_ changes at adoption.
std::expected<VeltoMacPreparedLiveEditPath, VeltoMacLiveEditFailure> VeltoMacDocument::replayKeepingLiveEditConflicts(
    const std::shared_ptr<VeltoMappedDocument>& onto, const std::vector<EditorLiveLocalPayload>& payloads,
    std::span<const EditorLiveExternalChange> externalChanges, EditorSelection selection,
    const std::vector<EditorLiveConflict>& previousConflicts) {
    auto replay = EditorLiveEdits::replayWithLocalConflicts(payloads, selection, onto, externalChanges);
    if (!replay) return std::unexpected(replay.error());
    std::vector<EditorLiveConflict> conflicts = replay->conflicts;
    const std::vector<ByteRange> fresh = rangesOf(conflicts);
    // An earlier conflict whose local bytes survive keeps the disk bytes it
    // had and moves with them.
    for (std::size_t index = 0; index < replay->retainedOriginalChanges.size(); ++index) {
        // The two lists are read in parallel, the old form of a change beside its new position, so
        // the loop stops where either runs out.
        if (index >= replay->localChanges.size()) break;
        const EditorLiveLocalChange& retained = replay->retainedOriginalChanges[index];
        const auto payload = std::ranges::find_if(
            payloads, [&retained](const EditorLiveLocalPayload& candidate) { return candidate.change == retained; });
        if (payload == payloads.end()) continue;
        // The earlier conflict is looked up by the range the change had in the text before the
        // merge. Its new range comes from the replayed change at the same index.
        const auto previous = std::ranges::find_if(previousConflicts, [&payload](const EditorLiveConflict& conflict) {
            return conflict.range == payload->change.currentRange;
        });
        const ByteRange moved = replay->localChanges[index].currentRange;
        // A range the new replay already reports keeps its fresh disk bytes and is not listed
        // twice.
        if (previous == previousConflicts.end() || std::ranges::find(fresh, moved) != fresh.end()) continue;
        // If 5 bytes were inserted ahead of a conflict at 40 to 50, it is listed at 45 to 55 with
        // its old disk bytes.
        conflicts.push_back({moved, payload->replacement, previous->disk});
    }
    // Carried conflicts were appended after the fresh ones, so the list is put back in text order.
    // Equal starts keep the fresh conflict first.
    std::ranges::stable_sort(conflicts, {}, [](const EditorLiveConflict& conflict) { return conflict.range.lowerBound; });
    return VeltoMacPreparedLiveEditPath{replay->editPath, std::move(replay->localChanges),
                                        std::move(replay->localPlans), std::move(replay->integration),
                                        std::move(conflicts)};
}

// Leaves the staged edit with either a durable journal or a failure text. It touches no document
// state, which lets it run in the background.
void VeltoMacDocument::prepareReplacementRecovery(VeltoMacStagedLiveEdit& staged,
                                                  const VeltoRecoveryEnvironment& recovery) {
    auto attached = VeltoMacEditRecovery::attach(staged.fileSystemPath, staged.identity, *staged.prepared.editPath,
                                                 std::nullopt, false, staged.ignoredJournals, recovery);
    if (!attached) {
        staged.failure = "the replacement recovery journal could not be prepared: " + attached.error().description();
        return;
    }
    std::shared_ptr<VeltoMacEditRecovery> journal(std::move(*attached));
    bool durable = true;
    // The local edits are written over the new base, so a crash just after adoption can still
    // bring back the unsaved work.
    for (const EditPlan& plan : staged.prepared.localPlans) {
        if (!journal->record(EditorCommittedMutation::apply(plan), false)) {
            durable = false;
            break;
        }
    }
    // The journal is handed over only once the flush succeeds, because adoption retires the old
    // one in its favor.
    if (durable && journal->flushDurably()) {
        staged.journal = std::move(journal);
        return;
    }
    // The reason is read before the journal is discarded.
    staged.failure = journal->failureDescription().value_or("the replacement recovery journal could not be made durable");
    journal->discard();
}

// Last gate before the document changes. Each early exit drops the staged journal if there is one,
// so an abandoned merge leaves none behind.
void VeltoMacDocument::publishPreparedLiveEdit(VeltoMacStagedLiveEdit staged) {
    const auto drop = [&staged] {
        if (staged.journal) staged.journal->discard();
    };
    // The attempt state is not reset here, since it may already describe a newer attempt.
    if (!followsLiveEdits_ || staged.generation != liveEditAttemptGeneration_ || liveEditAttemptState_ != staged.state) {
        return drop();
    }
    if (saveInFlight_) {
        liveEditAttemptState_.reset();
        return drop();
    }
    if (!staged.journal) {
        liveEditAttemptState_.reset();
        if (!followsLiveEdits_) return;
        pauseLiveEdits("Live Edits paused \u2014 " + staged.failure.value_or("recovery staging failed"));
        return recordExternalChange(staged.state, false);
    }
    // The prepared path holds only the edits known at staging. Adopting it after a later edit,
    // selection change or conflict change would lose that newer state.
    const bool userSideUnchanged =
        editPath_ && staged.editPath.lock() == editPath_ && editPath_->stateIdentity() == staged.stateIdentity &&
        editPath_->source()->generation() == staged.sourceGeneration && editPath_->selection() == staged.selection &&
        !editPath_->inputting() && !(canvas_ && canvas_->hasMarkedText()) &&
        rangesOf(liveEditConflicts_) == staged.conflictRanges;
    const double elapsed = uptime() - lastLocalEditUptime_;
    if (!userSideUnchanged || elapsed < liveEditQuietPeriod) {
        // The whole attempt is thrown away, and the next check starts again from a new scan.
        drop();
        liveEditAttemptState_.reset();
        return scheduleLiveEditCheck(std::max(liveEditQuietPeriod - elapsed, liveEditMinimumRetryDelay));
    }
    const VeltoExternalDiskState inspected = VeltoExternalDiskState::inspect(staged.fileSystemPath);
    if (inspected != staged.state) {
        drop();
        liveEditAttemptState_.reset();
        if (++liveEditRaceCount_ < racesBeforePause) return scheduleLiveEditCheck();
        if (!followsLiveEdits_) return;
        pauseLiveEdits("Live Edits paused \u2014 the file changed again while recovery was being prepared");
        return recordExternalChange(inspected, false);
    }
    liveEditAttemptState_.reset();
    // Copied first because the call below moves prepared, and the order in which arguments are
    // evaluated is not fixed.
    const std::optional<EditorLiveIntegrationPlan> integration = staged.prepared.integration;
    adoptPreparedLiveEditPath(std::move(staged.prepared), std::move(staged.snapshot), staged.identity, staged.feedback,
                              integration, 0, staged.fileSystemPath, std::move(staged.journal));
}

// Swaps in the merged path, its baseline and its journal, then brings the canvas, titles and disk
// identity into line. The old path is detached before the swap and observers are attached to the
// new one after it.
void VeltoMacDocument::adoptPreparedLiveEditPath(VeltoMacPreparedLiveEditPath prepared,
                                                 std::shared_ptr<VeltoMappedDocument> baseline,
                                                 const VeltoRecoveryBaseIdentity& identity,
                                                 std::optional<ByteRange> feedback,
                                                 const std::optional<EditorLiveIntegrationPlan>& integration,
                                                 uint64_t replacementByteCount, const std::string& fileSystemPath,
                                                 std::shared_ptr<VeltoMacEditRecovery> staged) {
    stopExternalFileMonitor();
    if (editPath_) editPath_->setDidCommitMutation(nullptr);
    std::shared_ptr<VeltoMacEditRecovery> retiring = std::exchange(editRecovery_, nullptr);
    // Without a staged replacement the old journal goes now, before a new one is attached for the
    // file below. With one, the old journal survives until its successor is installed.
    if (retiring && !staged) {
        retiring->discard();
        retiring.reset();
    }
    editPath_ = prepared.editPath;
    forgetPendingLiveEditBaseline();
    liveEditBaseline_ = std::move(baseline);
    liveEditBaselineIsSnapshot_ = true;
    savedExternalDiskState_ = VeltoExternalDiskState::file(identity);
    // From here state identity 0 counts as the saved text. Replayed local edits give the path
    // another identity, and the document then shows as changed.
    savedStateIdentity_ = 0;
    // The adopted text is a saved state: the next keystroke starts its own step.
    editPath_->breakCoalescing();
    liveEditTracker_.reset(prepared.localChanges);
    clearRecoveryAndExternalChangeState();
    liveEditConflicts_ = std::move(prepared.conflicts);
    liveEditMergingConflict_.reset();
    liveEditMissingPathPause_ = false;
    liveEditPauseMessage_.reset();
    liveEditConflictSheetSuppressed_ = false;
    liveEditRaceCount_ = 0;
    adoptModificationDate(identity);

    if (staged) {
        editRecovery_ = std::move(staged);
        recoveryOutcome_ = editRecovery_->openOutcome();
        installRecoveryObservers(editRecovery_, editPath_);
        if (retiring) {
            // Listed before the background discard starts, so a merge staged meanwhile ignores
            // this journal until forgetRetiredJournal removes the entry.
            retiringRecoveryURLs_.insert(retiring->filePath());
            retireEditRecovery(std::move(retiring));
        }
    } else if (auto attached = VeltoMacEditRecovery::attach(fileSystemPath, identity, *editPath_, std::nullopt, false,
                                                            {}, environment_.recovery)) {
        editRecovery_ = std::shared_ptr<VeltoMacEditRecovery>(std::move(*attached));
        recoveryOutcome_ = editRecovery_->openOutcome();
        installRecoveryObservers(editRecovery_, editPath_);
        // The fresh journal starts without the local edits, so they are recorded one by one. The
        // first failure stops the loop and is shown as the recovery warning.
        for (const EditPlan& plan : prepared.localPlans) {
            if (editRecovery_->record(EditorCommittedMutation::apply(plan), false)) continue;
            recoveryFailure_ =
                editRecovery_->failureDescription().value_or("Crash recovery is unavailable. Save the document now.");
            break;
        }
    } else {
        // Without a journal, local edits are still followed.
        recoveryFailure_ = "Crash recovery is unavailable: " + attached.error().description() + ".";
        installRecoveryObservers(nullptr, editPath_);
    }

    if (canvas_) {
        const std::optional<EditorLiveIntegrationPlan>& plan = integration ? integration : prepared.integration;
        // No value means the changed places are unknown, while an empty list means a plan without
        // regions.
        std::optional<std::vector<ByteRange>> changedRanges;
        if (plan) {
            changedRanges.emplace();
            for (const EditorLiveIntegrationRegion& region : plan->regions) changedRanges->push_back(region.newRange);
        }
        canvas_->adoptLiveEditPath(editPath_, feedback, plan ? &*plan : nullptr, replacementByteCount,
                                   std::move(changedRanges));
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
        // Resumed in a later turn of the main queue, so the waiting save starts after this
        // adoption has finished.
        environment_.mainQueue.async([self = QPointer<VeltoMacDocument>(this)] {
            if (self) self->resumePendingLiveSave();
        });
    }
}

// Discards the journal away from the main queue. Its path is forgotten only after the discard has
// run, so it stays on the ignore list for as long as it may exist.
void VeltoMacDocument::retireEditRecovery(std::shared_ptr<VeltoMacEditRecovery> journal) {
    environment_.runInBackground([self = QPointer<VeltoMacDocument>(this), journal = std::move(journal),
                                  mainQueue = environment_.mainQueue] {
        const std::string journalPath = journal->filePath();
        journal->discard();
        mainQueue.async([self, journalPath] {
            if (self) self->forgetRetiredJournal(journalPath);
        });
    });
}

void VeltoMacDocument::forgetRetiredJournal(const std::string& journalPath) { retiringRecoveryURLs_.erase(journalPath); }

} // namespace velto
