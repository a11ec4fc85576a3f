#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "editor/editing/UndoRecord.hpp"

namespace velto {

// The bounded list of undo steps of one edit path.
//
// Records are oldest first; the first `cursor` are applied, the rest are
// undone steps that can be redone. Consecutive typing that continues where
// the previous keystroke ended merges into one step. Beyond 512 steps or
// 32 MiB of inserted bytes the oldest steps are evicted (a single step may be
// larger than the byte bound). Every pushed or merged step gets a fresh
// serial; the serial below the cursor names the current text state.
//
// Invariants (checkInvariants): 0 <= cursor <= record count <= 512;
// payloadBytes is the forward-byte sum of the records and at most 32 MiB
// unless one record holds more; serials strictly increase from the oldest
// record to the newest and are all below nextSerial, floorSerial below them.
//
// A serial kept as a saved baseline stays valid only if no later keystroke
// merges into its record: callers that record a baseline call
// breakCoalescing() at that moment.
class UndoHistory {
public:
    static constexpr int64_t maximumRecords = 512;
    static constexpr int64_t maximumPayloadBytes = 33'554'432;

    UndoHistory() = default;

    // Adds a step, merging it into the top step when allowed, then evicts.
    void push(UndoRecord record);
    // When cursor > 0, lowers it and answers the record now at the cursor.
    std::optional<UndoRecord> recordForUndo();
    // When cursor < count, answers the record at the cursor and raises it.
    std::optional<UndoRecord> recordForRedo();
    // The record the next undo or redo would take, without moving the cursor.
    const UndoRecord* peekUndo() const;
    const UndoRecord* peekRedo() const;
    // Moves the cursor as recordForUndo/recordForRedo do, after the step was
    // re-applied.
    void commitUndo();
    void commitRedo();

    // The next push starts a step of its own.
    void breakCoalescing() { preventsNextCoalescing_ = true; }
    // Drops every step; the current state gets a fresh identity.
    void removeAll();

    int64_t undoDepth() const { return cursor_; }
    int64_t redoDepth() const { return static_cast<int64_t>(records_.size()) - cursor_; }
    int64_t recordCount() const { return static_cast<int64_t>(records_.size()); }
    int64_t payloadBytes() const { return payloadBytes_; }
    int64_t evictionCount() const { return evictionCount_; }
    uint64_t nextSerial() const { return nextSerial_; }
    bool preventsNextCoalescing() const { return preventsNextCoalescing_; }

    // The serial of the record just below the cursor, or the floor serial.
    uint64_t stateIdentity() const;

    // The steps after the state named by `serial`, or nothing when the
    // history no longer reaches back to it or that state is undone.
    std::optional<EditorUndoReplaySnapshot> replaySnapshot(uint64_t serial) const;

    void checkInvariants() const;

private:
    bool mergesIntoTop(const UndoRecord& record) const;
    void evict();
    void afterMutation() const;

    std::vector<UndoRecord> records_;
    int64_t cursor_ = 0;
    uint64_t nextSerial_ = 1;
    uint64_t floorSerial_ = 0;
    bool preventsNextCoalescing_ = false;
    int64_t payloadBytes_ = 0;
    int64_t evictionCount_ = 0;
};

} // namespace velto
