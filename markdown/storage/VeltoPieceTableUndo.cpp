/*
 * Keeps undo records in a ring and replays them by pointing pieces at text still in the store, so
 * a step writes no text bytes. Counting from actionStart_, records below actionCursor_ can be
 * undone and those from it up to actionCount_ redone.
 */
#include "markdown/storage/VeltoPieceTable.hpp"

namespace velto {

// Lengths are stored in 32 bits, and bounding each one first keeps the sum from overflowing. With
// a limit of 33,554,432, removing 20,000,000 bytes and inserting 15,000,000 does not fit.
bool VeltoPieceTable::fitsUndoRecord(uint64_t removed, uint64_t inserted, int64_t maximumUndoBytes) {
    constexpr uint64_t lengthLimit = uint64_t{1} << 32;
    return removed < lengthLimit && inserted < lengthLimit && removed + inserted <= static_cast<uint64_t>(maximumUndoBytes);
}

VeltoPieceUndoRecord& VeltoPieceTable::action(int64_t position) const {
    return actions_[position % maximumUndoActions_];
}

void VeltoPieceTable::dropRedoRecords() {
    while (actionCount_ > actionCursor_) {
        undoPayloadBytes_ -= static_cast<int64_t>(action(actionStart_ + actionCount_ - 1).payload());
        --actionCount_;
    }
}

void VeltoPieceTable::discardUndoRing() {
    actionStart_ = 0;
    actionCount_ = 0;
    actionCursor_ = 0;
    undoPayloadBytes_ = 0;
}

// The record must fit (fitsUndoRecord); older records are evicted to make room.
void VeltoPieceTable::record(const VeltoPieceUndoRecord& undoRecord) {
    dropRedoRecords();
    int64_t payload = static_cast<int64_t>(undoRecord.payload());
    // With the redo records gone the cursor equals the count, so both drop together. A record that
    // fits ends the loop at the latest when the ring is empty.
    while (actionCount_ > 0 && (actionCount_ >= maximumUndoActions_ || undoPayloadBytes_ + payload > maximumUndoBytes_)) {
        undoPayloadBytes_ -= static_cast<int64_t>(action(actionStart_).payload());
        actionStart_ = (actionStart_ + 1) % maximumUndoActions_;
        --actionCount_;
        --actionCursor_;
    }
    action(actionStart_ + actionCount_) = undoRecord;
    ++actionCount_;
    actionCursor_ = actionCount_;
    undoPayloadBytes_ += payload;
}

std::expected<bool, VeltoPieceTableError> VeltoPieceTable::undo() { return step(false); }

std::expected<bool, VeltoPieceTableError> VeltoPieceTable::redo() { return step(true); }

std::expected<bool, VeltoPieceTableError> VeltoPieceTable::step(bool forward) {
    if (forward ? actionCursor_ == actionCount_ : actionCursor_ == 0) return false;
    // With the cursor at 3, undo takes record 2 and redo takes record 3. Undo replaces the
    // inserted length with the removed run, and redo does the reverse.
    const VeltoPieceUndoRecord undoRecord = action(actionStart_ + actionCursor_ - (forward ? 0 : 1));
    uint64_t replacedLength = forward ? undoRecord.removedLength : undoRecord.insertedLength;
    BatchInsertion insertion{{undoRecord.location, undoRecord.location + replacedLength},
                             0,
                             forward ? undoRecord.insertedStoreOffset : undoRecord.removedStoreOffset,
                             forward ? undoRecord.insertedLength : undoRecord.removedLength};
    auto staged = stage({&insertion, 1});
    // Returning before the swap leaves the text and the cursor in step, so the same record is
    // still next.
    if (!staged) return std::unexpected(staged.error());
    swapIn(*staged, static_cast<uint64_t>(byteCount_) - replacedLength + insertion.length);
    actionCursor_ += forward ? 1 : -1;
    afterMutation();
    return true;
}

} // namespace velto
