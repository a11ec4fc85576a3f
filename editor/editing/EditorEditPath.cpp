/*
 * Carries edit plans into the piece-table source and brings the editor's own state along with the
 * text. A new plan is checked, then applied as one batch; after that its shifts are published, the
 * inputting range and the selection follow, the history takes the step, and the commit callback
 * runs last. Undo and redo replay a stored record through the same source and registry, but move
 * the history's cursor instead of pushing a step. On a source error each of the three returns
 * before it touches this state.
 */
#include "editor/editing/EditorEditPath.hpp"

#include <algorithm>
#include <cassert>
#include <limits>

namespace velto {

namespace {

bool insertsLineFeed(const EditPlan& plan) {
    for (const ByteEdit& edit : plan.edits) {
        if (std::find(edit.replacement.begin(), edit.replacement.end(), uint8_t{0x0A}) != edit.replacement.end())
            return true;
    }
    return false;
}

// An offset between a carriage return and its line feed, moved before the
// carriage return: a CR LF is one line break, never split by the caret.
uint64_t outsideLineBreak(uint64_t offset, const MarkdownSource& source) {
    if (offset == 0 || offset >= source.byteCount()) return offset;
    const std::vector<uint8_t> pair = source.readBytes({offset - 1, offset + 1});
    // In "a CR LF b" offset 2 lies between the two break bytes and becomes 1, while offsets 1 and
    // 3 stay as they are.
    return pair.size() == 2 && pair[0] == 0x0D && pair[1] == 0x0A ? offset - 1 : offset;
}

// Both bounds count as inside, so a caret directly after the last byte of the range does not end
// it.
bool focusOutside(EditorSelection selection, ByteRange range) {
    return selection.focus < range.lowerBound || selection.focus > range.upperBound;
}

} // namespace

EditorEditPath::EditorEditPath(std::shared_ptr<PieceTableMarkdownSource> source,
                               std::shared_ptr<ShiftRegistry> registry, EditorSelection selection)
    : source_(std::move(source)), registry_(std::move(registry)),
      authoredLineBreaks_(std::make_shared<EditorAuthoredLineBreaks>()), selection_(selection) {
    // The member is used because the parameter was already moved from in the initializer list.
    registry_->registerCache(authoredLineBreaks_);
}

std::optional<EditPathError> EditorEditPath::check(const EditPlan& plan, uint64_t byteCount) {
    if (plan.edits.empty()) return EditPathError::emptyPlan;
    // Starting at the maximum lets the first edit pass the order test whatever its upper bound is.
    uint64_t previousLower = std::numeric_limits<uint64_t>::max();
    for (const ByteEdit& edit : plan.edits) {
        const ByteRange& range = edit.replacedRange;
        if (range.upperBound > byteCount) return EditPathError::outOfBounds;
        // Edits must run from the end of the text towards its start. Touching is allowed: after
        // [5, 8) an edit of [2, 5) passes, since 5 is not below 5, while [2, 6) is refused.
        if (previousLower < range.upperBound || range.lowerBound > range.upperBound)
            return EditPathError::editsNotDescendingOrOverlapping;
        previousLower = range.lowerBound;
    }
    return std::nullopt;
}

void EditorEditPath::publish(const std::vector<EditShift>& shifts) {
    for (const EditShift& shift : shifts) registry_->publish(shift);
}

void EditorEditPath::updateInputting(const EditPlan& plan) {
    if (!inputting_) return;
    // Inputting stays within one line, so an inserted line feed ends it. A lone carriage return
    // does not count here.
    if (insertsLineFeed(plan)) {
        inputting_.reset();
        return;
    }
    const int64_t lo = static_cast<int64_t>(inputting_->lowerBound);
    const int64_t hi = static_cast<int64_t>(inputting_->upperBound);
    int64_t lowerSum = 0;
    int64_t upperSum = 0;
    for (const ByteEdit& edit : plan.edits) {
        const int64_t lower = static_cast<int64_t>(edit.replacedRange.lowerBound);
        const int64_t upper = static_cast<int64_t>(edit.replacedRange.upperBound);
        const int64_t delta = edit.delta();
        // The edit lies beyond the range. One that begins exactly at the end still counts: with
        // [10, 14), two bytes inserted at 14 give [10, 16).
        if (lower > hi) continue;
        // An edit at the range's start, or one reaching past it, moves only the end: a byte
        // inserted at 10 joins [10, 14) and makes it [10, 15).
        if (lower == lo || upper > lo) {
            upperSum += delta;
        } else {
            // An edit wholly before the range moves both ends: deleting [8, 10) turns [10, 14)
            // into [8, 12).
            lowerSum += delta;
            upperSum += delta;
        }
    }
    const int64_t newLower = lo + lowerSum;
    const int64_t newUpper = hi + upperSum;
    // A range that has lost its last byte ends instead of staying as an empty one.
    if (newLower < 0 || newLower >= newUpper) {
        inputting_.reset();
    } else {
        inputting_ = ByteRange{static_cast<uint64_t>(newLower), static_cast<uint64_t>(newUpper)};
    }
}

std::expected<void, EditPathFailure> EditorEditPath::apply(EditPlan plan) {
    if (auto fault = check(plan, source_->byteCount())) return std::unexpected(*fault);
    // Saved before selection_ is overwritten below, as undo has to restore it.
    const EditorSelection selectionBefore = selection_;

    auto applied = source_->applyBatchParking(plan.edits);
    if (!applied) return std::unexpected(applied.error());
    AppliedBatch& batch = *applied;
    if (batchObserver_) batchObserver_(batch);
    // The piece table parks one run per edit. Without them undo could not
    // restore what was removed, so such a step must not be recorded.
    const bool parkedEveryEdit = batch.removed.size() == plan.edits.size();
    assert(parkedEveryEdit && "the source must park one run per edit");

    publish(batch.shifts);
    updateInputting(plan);
    selection_ = plan.selectionAfter;
    if (inputting_ && focusOutside(selection_, *inputting_)) inputting_.reset();

    std::optional<EditorCommittedMutation> mutation;
    // Built here because plan.edits is moved into the history below; the callback itself waits
    // until history and selection are current.
    if (didCommitMutation_) mutation = EditorCommittedMutation::apply(plan);
    if (plan.presentationIntent == EditorEditPresentationIntent::authoredLineBreaks) {
        authoredLineBreaks_->record(plan.edits);
    }

    if (parkedEveryEdit) {
        std::vector<ParkedEdit> inverse(plan.edits.size());
        int64_t runningDelta = 0;
        // Edits are stored from high to low offsets, so walking backwards meets the lowest first
        // and runningDelta holds the growth of everything below. With [10, 12) replaced by one
        // byte and three bytes inserted at 2, the insertion's inverse covers [2, 5) and the other
        // starts at 10 + 3, covering [13, 14). A negative sum also works, since unsigned addition
        // wraps.
        for (std::size_t index = plan.edits.size(); index-- > 0;) {
            const ByteEdit& edit = plan.edits[index];
            uint64_t start = edit.replacedRange.lowerBound + static_cast<uint64_t>(runningDelta);
            inverse[index] = ParkedEdit{ByteRange{start, start + edit.replacement.size()}, batch.removed[index]};
            runningDelta += edit.delta();
        }
        history_.push(UndoRecord(std::move(inverse), std::move(plan.edits), selectionBefore, plan.selectionAfter,
                                 plan.coalescing, plan.presentationIntent));
    } else {
        // The earlier records describe the text as it was before this edit. With no record for
        // this step they could no longer be replayed in sequence, so they all go.
        history_.removeAll();
    }

    if (mutation && didCommitMutation_) didCommitMutation_(*mutation);
    return {};
}

std::expected<bool, VeltoPieceTableError> EditorEditPath::undo() {
    const UndoRecord* record = history_.peekUndo();
    if (!record) return false;
    auto applied = source_->applyParkedBatch(record->inverseEdits);
    if (!applied) return std::unexpected(applied.error());
    // Copied while the record is still the one at the cursor; the callback needs both values after
    // commitUndo().
    std::vector<ParkedEdit> inverse = record->inverseEdits;
    const EditorSelection selectionBefore = record->selectionBefore;
    history_.commitUndo();

    publish(applied->shifts);
    selection_ = selectionBefore;
    inputting_.reset();
    if (didCommitMutation_) didCommitMutation_(EditorCommittedMutation::applyParked(std::move(inverse), selectionBefore));
    return true;
}

std::expected<bool, VeltoPieceTableError> EditorEditPath::redo() {
    const UndoRecord* record = history_.peekRedo();
    if (!record) return false;
    auto applied = source_->applyBatchParking(record->forwardEdits);
    if (!applied) return std::unexpected(applied.error());
    // The edits are copied, since the record stays in the history for a later undo. The coalescing
    // class only fills the plan for the callback, as redo pushes no new step.
    EditPlan plan{record->forwardEdits, record->selectionAfter, UndoCoalescingClass::structural,
                  record->presentationIntent};
    history_.commitRedo();

    publish(applied->shifts);
    if (plan.presentationIntent == EditorEditPresentationIntent::authoredLineBreaks) {
        authoredLineBreaks_->record(plan.edits);
    }
    selection_ = plan.selectionAfter;
    inputting_.reset();
    if (didCommitMutation_) didCommitMutation_(EditorCommittedMutation::apply(std::move(plan)));
    return true;
}

bool EditorEditPath::moveSelection(EditorSelection selection) {
    const uint64_t count = source_->byteCount();
    selection_ = EditorSelection(outsideLineBreak(std::min(selection.anchor, count), *source_),
                                 outsideLineBreak(std::min(selection.focus, count), *source_));
    if (inputting_ && focusOutside(selection_, *inputting_)) {
        inputting_.reset();
        return true;
    }
    return false;
}

} // namespace velto
