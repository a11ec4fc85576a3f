/*
 * Edits one vector of steps in place. push first drops the undone tail, so the newcomer is
 * compared with the step last applied, then merges or appends it and evicts from the oldest end.
 * Undo and redo shift just the cursor, which lets stateIdentity answer the earlier serial again
 * after an undo. payloadBytes_ is a running sum that push, evict and removeAll must keep in step
 * with the records.
 */
#include "editor/editing/UndoHistory.hpp"

#include <cstdio>
#include <cstdlib>

namespace velto {

namespace {

// The size test comes first so front() is never taken from an empty list. A step that replaced
// selected text fails, because merging can extend an insertion but not rebuild removed bytes.
bool isPureInsertion(const UndoRecord& record) {
    return record.forwardEdits.size() == 1 && record.forwardEdits.front().replacedRange.isEmpty();
}

} // namespace

// Expects the undone tail to be gone already, since it takes the last record as the step the caret
// just left.
bool UndoHistory::mergesIntoTop(const UndoRecord& record) const {
    if (preventsNextCoalescing_ || records_.empty()) return false;
    const UndoRecord& top = records_.back();
    if (record.coalescingClass != UndoCoalescingClass::typing || top.coalescingClass != UndoCoalescingClass::typing)
        return false;
    if (!isPureInsertion(top) || !isPureInsertion(record)) return false;
    if (top.selectionAfter != record.selectionBefore) return false;
    const ByteEdit& previous = top.forwardEdits.front();
    // The new text must start where the previous text ends: after 3 bytes inserted at 10, an
    // insertion at 13 merges and one at 10 does not.
    return record.forwardEdits.front().replacedRange.lowerBound ==
           previous.replacedRange.lowerBound + previous.replacement.size();
}

void UndoHistory::push(UndoRecord record) {
    while (cursor_ < static_cast<int64_t>(records_.size())) {
        // Subtracted before the pop, while the record can still be read. nextSerial_ is not
        // lowered, so a dropped serial never comes to name another state.
        payloadBytes_ -= records_.back().payloadBytes();
        records_.pop_back();
    }

    if (mergesIntoTop(record)) {
        UndoRecord& top = records_.back();
        ByteEdit& merged = top.forwardEdits.front();
        const std::vector<uint8_t>& added = record.forwardEdits.front().replacement;
        merged.replacement.insert(merged.replacement.end(), added.begin(), added.end());
        uint64_t offset = merged.replacedRange.lowerBound;
        // The old inverse covers just the earlier bytes. After "ab" at 10 and then "c" at 12, undo
        // has to remove 10 to 13, with nothing to put back.
        top.inverseEdits.assign(
            1, ParkedEdit{ByteRange{offset, offset + merged.replacement.size()}, ParkedRun::empty()});
        top.selectionAfter = record.selectionAfter;
        top.serial = nextSerial_++;
        payloadBytes_ += static_cast<int64_t>(added.size());
    } else {
        // A set flag makes mergesIntoTop refuse, so it holds until the next push and is cleared
        // here.
        preventsNextCoalescing_ = false;
        record.serial = nextSerial_++;
        payloadBytes_ += record.payloadBytes();
        records_.push_back(std::move(record));
        cursor_ = static_cast<int64_t>(records_.size());
    }
    evict();
    afterMutation();
}

void UndoHistory::evict() {
    std::size_t excess = 0;
    int64_t bytes = payloadBytes_;
    // The byte bound applies while at least two records remain, so the newest step survives: of
    // two 20 MiB steps the older goes, while a lone 50 MiB step stays.
    while (records_.size() - excess > static_cast<std::size_t>(maximumRecords) ||
           (records_.size() - excess >= 2 && bytes > maximumPayloadBytes)) {
        const UndoRecord& oldest = records_[excess];
        bytes -= oldest.payloadBytes();
        // With the cursor at 0 the text is now the one this evicted step left, so its serial
        // becomes the floor and still resolves in replaySnapshot.
        floorSerial_ = oldest.serial;
        ++excess;
    }
    if (excess == 0) return;
    records_.erase(records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(excess));
    payloadBytes_ = bytes;
    cursor_ = std::max<int64_t>(0, cursor_ - static_cast<int64_t>(excess));
    evictionCount_ += static_cast<int64_t>(excess);
}

std::optional<UndoRecord> UndoHistory::recordForUndo() {
    if (cursor_ == 0) return std::nullopt;
    commitUndo();
    // The cursor is already lowered, so it indexes the step being undone.
    return records_[static_cast<std::size_t>(cursor_)];
}

std::optional<UndoRecord> UndoHistory::recordForRedo() {
    if (cursor_ >= static_cast<int64_t>(records_.size())) return std::nullopt;
    // Copied before commitRedo, which moves the cursor past this record.
    UndoRecord record = records_[static_cast<std::size_t>(cursor_)];
    commitRedo();
    return record;
}

// The pointer leads into records_, so a push or removeAll can invalidate it.
const UndoRecord* UndoHistory::peekUndo() const {
    if (cursor_ == 0) return nullptr;
    return &records_[static_cast<std::size_t>(cursor_ - 1)];
}

const UndoRecord* UndoHistory::peekRedo() const {
    if (cursor_ >= static_cast<int64_t>(records_.size())) return nullptr;
    return &records_[static_cast<std::size_t>(cursor_)];
}

void UndoHistory::commitUndo() {
    if (cursor_ > 0) --cursor_;
    afterMutation();
}

void UndoHistory::commitRedo() {
    if (cursor_ < static_cast<int64_t>(records_.size())) ++cursor_;
    afterMutation();
}

void UndoHistory::removeAll() {
    records_.clear();
    cursor_ = 0;
    payloadBytes_ = 0;
    preventsNextCoalescing_ = false;
    // A new number rather than 0 keeps serials taken before the clearing from matching the emptied
    // history.
    floorSerial_ = nextSerial_++;
    afterMutation();
}

uint64_t UndoHistory::stateIdentity() const {
    if (cursor_ == 0) return floorSerial_;
    return records_[static_cast<std::size_t>(cursor_ - 1)].serial;
}

std::optional<EditorUndoReplaySnapshot> UndoHistory::replaySnapshot(uint64_t serial) const {
    std::size_t start = 0;
    if (serial != floorSerial_) {
        std::size_t index = 0;
        while (index < records_.size() && records_[index].serial != serial) ++index;
        if (index == records_.size()) return std::nullopt;
        start = index + 1;
    }
    // With serials 4, 5, 6 and cursor 1, asking for 5 gives start 2 and no answer, as that step is
    // undone. Asking for 4 gives start 1, two records and an appliedCount of 0.
    if (static_cast<int64_t>(start) > cursor_) return std::nullopt;
    EditorUndoReplaySnapshot snapshot;
    snapshot.records.reserve(records_.size() - start);
    for (std::size_t index = start; index < records_.size(); ++index) {
        const UndoRecord& record = records_[index];
        snapshot.records.push_back({record.forwardEdits, record.selectionBefore, record.selectionAfter,
                                    record.coalescingClass, record.presentationIntent});
    }
    snapshot.appliedCount = cursor_ - static_cast<int64_t>(start);
    return snapshot;
}

void UndoHistory::afterMutation() const {
#ifndef NDEBUG
    checkInvariants();
#endif
}

void UndoHistory::checkInvariants() const {
    auto fail = [](const char* what) {
        std::fprintf(stderr, "UndoHistory invariant violated: %s\n", what);
        std::abort();
    };
    if (cursor_ < 0 || cursor_ > static_cast<int64_t>(records_.size())) fail("cursor outside the records");
    if (static_cast<int64_t>(records_.size()) > maximumRecords) fail("more records than the cap");
    int64_t sum = 0;
    // Starting from the floor makes the first record prove itself above it too.
    uint64_t previous = floorSerial_;
    for (const UndoRecord& record : records_) {
        sum += record.payloadBytes();
        if (record.serial <= previous) fail("serials do not increase");
        if (record.serial >= nextSerial_) fail("a serial is not below nextSerial");
        previous = record.serial;
    }
    if (sum != payloadBytes_) fail("payloadBytes is not the forward-byte sum");
    if (records_.size() >= 2 && payloadBytes_ > maximumPayloadBytes) fail("payload over the byte bound");
}

} // namespace velto
