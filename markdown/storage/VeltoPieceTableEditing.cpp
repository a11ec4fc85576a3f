/*
 * Edits the text by building a new piece list beside the current one and swapping the two once
 * every step that can fail has succeeded. A replacement copies the removed bytes to the end of the
 * append store, which gives callers a run they can put back and gives undo its source. Single
 * edits stage before writing and fall back to compaction; batches write first and fall back to
 * flattening the whole text. Staging handles offsets only and reads no text. Both paths finish by
 * updating the undo ring and calling afterMutation().
 */
#include <cerrno>
#include <cstring>
#include <limits>
#include <type_traits>

#include "markdown/storage/VeltoPieceTable.hpp"

namespace velto {

namespace {

// These overloads let applyBatch read the range of its four edit types, whose fields have
// different names.
ByteRange rangeOf(const VeltoPieceEdit& edit) { return edit.range; }
ByteRange rangeOf(const ByteEdit& edit) { return edit.replacedRange; }
ByteRange rangeOf(const VeltoPieceParkedEdit& edit) { return edit.range; }
ByteRange rangeOf(const ParkedEdit& edit) { return edit.replacedRange; }

template <typename Edit>
constexpr bool isParked = std::is_same_v<Edit, VeltoPieceParkedEdit> || std::is_same_v<Edit, ParkedEdit>;

} // namespace

// MARK: Staging

// Builds in `staging_` the list of the text after each insertion's range gave
// way to its run; insertions ascend and do not overlap. One pass over the
// current list; answers the staged count.
std::expected<int64_t, VeltoPieceTableError> VeltoPieceTable::stage(std::span<const BatchInsertion> insertions) {
    int64_t staged = 0;
    bool full = false;
    // Merging is tried before the limit check, so a full list can still take a record that
    // continues its last one. A record for store bytes 100..<105 followed by one at 105 of length
    // 3 becomes one record of 8 bytes. stagedRecordCount_ rises for merged records too.
    auto offer = [&](uint8_t source, uint64_t offset, uint64_t length) {
        ++stagedRecordCount_;
        if (staged > 0) {
            VeltoPieceRecord& last = staging_[staged - 1];
            if (last.source == source && last.sourceEnd() == offset) {
                last.byteLength += length;
                return;
            }
        }
        if (staged == maximumPieces_) {
            full = true;
            return;
        }
        staging_[staged++] = VeltoPieceRecord(offset, length, source);
    };

    // Copies the text lower..<upper of the current list. Whole pieces go in
    // one block: neighbours in the current list never merge with each other,
    // so only the first of them is offered to the last staged record.
    PieceCursor cursor;
    auto copyPart = [&](uint64_t lower, uint64_t upper) {
        if (lower >= upper || full) return;
        while (cursor.index < pieceCount_ && cursor.start + pieces_[cursor.index].byteLength <= lower) {
            cursor.start += pieces_[cursor.index].byteLength;
            ++cursor.index;
        }
        // The part starts inside a piece. For 4..<7 of a 10-byte piece at document offset 0, this
        // offers 3 bytes from sourceOffset + 4 and returns with the cursor still on the piece,
        // since the next part may begin in it.
        if (cursor.index < pieceCount_ && cursor.start < lower) {
            const VeltoPieceRecord& record = pieces_[cursor.index];
            uint64_t end = cursor.start + record.byteLength;
            offer(record.source, record.sourceOffset + (lower - cursor.start), std::min(upper, end) - lower);
            if (end > upper) return;
            cursor.start = end;
            ++cursor.index;
        }
        int64_t first = cursor.index;
        while (cursor.index < pieceCount_ && cursor.start + pieces_[cursor.index].byteLength <= upper) {
            cursor.start += pieces_[cursor.index].byteLength;
            ++cursor.index;
        }
        // The first whole piece may merge into the last staged record, so the rest are placed by
        // the value `staged` has after the offer. The limit is checked before the copy, which
        // could otherwise write past maximumPieces_ records.
        if (cursor.index > first) {
            offer(pieces_[first].source, pieces_[first].sourceOffset, pieces_[first].byteLength);
            int64_t rest = cursor.index - first - 1;
            stagedRecordCount_ += rest;
            if (full) return;
            if (staged + rest > maximumPieces_) {
                full = true;
                return;
            }
            std::memcpy(staging_ + staged, pieces_ + first + 1, static_cast<std::size_t>(rest) * sizeof(VeltoPieceRecord));
            staged += rest;
        }
        if (!full && cursor.index < pieceCount_ && cursor.start < upper) {
            const VeltoPieceRecord& record = pieces_[cursor.index];
            offer(record.source, record.sourceOffset, upper - cursor.start);
        }
    };

    uint64_t documentEnd = static_cast<uint64_t>(byteCount_);
    uint64_t previousUpper = 0;
    for (const BatchInsertion& insertion : insertions) {
        // Ranges may touch, and empty ranges may share an offset. A bad range can turn up with
        // staging_ partly filled, but pieces_ is untouched until swapIn.
        if (insertion.range.lowerBound < previousUpper || insertion.range.lowerBound > insertion.range.upperBound ||
            insertion.range.upperBound > documentEnd) {
            return std::unexpected(Error::invalidRange());
        }
        copyPart(previousUpper, insertion.range.lowerBound);
        // A pure deletion adds no record, which keeps empty pieces out of the list.
        if (!full && insertion.length > 0) offer(VeltoPieceRecord::appendStore, insertion.storeOffset, insertion.length);
        if (full) return std::unexpected(Error::pieceLimit(maximumPieces_));
        previousUpper = insertion.range.upperBound;
    }
    copyPart(previousUpper, documentEnd);
    if (full) return std::unexpected(Error::pieceLimit(maximumPieces_));
    return staged;
}

// Writes the whole text after the insertions at the store's end and stages it
// as one piece: the fallback of a batch whose list would be too long.
std::expected<int64_t, VeltoPieceTableError> VeltoPieceTable::flatten(std::span<const BatchInsertion> insertions,
                                                                      uint64_t newLength) {
    uint64_t start = static_cast<uint64_t>(appendByteCount_);
    PieceCursor cursor;
    uint64_t previousUpper = 0;
    // The runs are already in the store and are copied again so that the new text lies in one
    // unbroken stretch. The originals stay where the undo records will name them.
    for (const BatchInsertion& insertion : insertions) {
        if (auto copied = appendDocumentRange(cursor, previousUpper, insertion.range.lowerBound); !copied)
            return std::unexpected(copied.error());
        if (auto copied = appendFromStore(insertion.storeOffset, insertion.length); !copied)
            return std::unexpected(copied.error());
        previousUpper = insertion.range.upperBound;
    }
    if (auto copied = appendDocumentRange(cursor, previousUpper, static_cast<uint64_t>(byteCount_)); !copied)
        return std::unexpected(copied.error());
    // A copy of the wrong length would make the single piece cover the wrong bytes, so the count
    // is checked before the piece is staged.
    if (static_cast<uint64_t>(appendByteCount_) - start != newLength) return std::unexpected(Error::io(EIO));
    ++stagedRecordCount_;
    if (newLength == 0) return 0;
    staging_[0] = VeltoPieceRecord(start, newLength, VeltoPieceRecord::appendStore);
    return 1;
}

// Makes the staged list current and leaves the old one as room for the next staging. Nothing here
// can be rolled back, so callers come here only after their last step that can fail.
void VeltoPieceTable::swapIn(int64_t stagedCount, uint64_t newLength) {
    std::swap(pieces_, staging_);
    pieceCount_ = stagedCount;
    byteCount_ = static_cast<int64_t>(newLength);
    locateHint_ = {};
}

// MARK: Single replacements

std::expected<ParkedRun, VeltoPieceTableError> VeltoPieceTable::replace(ByteRange range,
                                                                        std::span<const uint8_t> bytes) {
    return replaceSingle(range, bytes, nullptr);
}

// Puts back a run already in the store, such as one returned by an earlier replacement, without
// writing its bytes again.
std::expected<ParkedRun, VeltoPieceTableError> VeltoPieceTable::replace(ByteRange range, ParkedRun run) {
    return replaceSingle(range, {}, &run);
}

// Checks, stages, parks, writes and then swaps. A failure on the way leaves the text as it was,
// though the store may have grown or the list may have been compacted.
std::expected<ParkedRun, VeltoPieceTableError>
VeltoPieceTable::replaceSingle(ByteRange range, std::span<const uint8_t> bytes, const ParkedRun* parked) {
    if (!isValidRange(range)) return std::unexpected(Error::invalidRange());
    // A parked run must name bytes already written to this store: a piece
    // past the store's end could never be read back.
    if (parked && !isStoredRun(*parked)) return std::unexpected(Error::invalidRange());
    uint64_t removed = range.count();
    uint64_t inserted = parked ? parked->byteLength : bytes.size();
    auto newLength = resultingLength(removed, inserted);
    if (!newLength) return std::unexpected(newLength.error());
    // Room is needed for the parked copy as well as the new bytes. A total too large for int64_t
    // is reported as the largest int64_t.
    if (!parked && !storeHasRoom(removed + inserted)) {
        uint64_t required = 0;
        if (__builtin_add_overflow(static_cast<uint64_t>(appendByteCount_), removed + inserted, &required) ||
            required > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            required = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
        }
        return std::unexpected(Error::appendStoreLimit(static_cast<int64_t>(required), maximumAppendBytes_));
    }

    // New bytes land right after the parked ones.
    BatchInsertion insertion{range, 0, parked ? parked->storeOffset : static_cast<uint64_t>(appendByteCount_) + removed,
                             inserted};
    // Staging can come before the writes because it needs only the predicted offset. With the
    // store ending at 100, replacing 3 bytes by 5 parks the old ones at 100..<103 and puts the new
    // ones at 103..<108.
    auto staged = stage({&insertion, 1});
    if (!staged && staged.error().code == Error::Code::pieceLimit) {
        if (auto compacted = compact(); !compacted) return std::unexpected(compacted.error());
        // Compaction can move the store's end and overwrite staging_, so the offset is predicted
        // afresh and the edit staged again. It now cuts a single piece, which gives at most three
        // records.
        if (!parked) insertion.storeOffset = static_cast<uint64_t>(appendByteCount_) + removed;
        staged = stage({&insertion, 1});
    }
    if (!staged) return std::unexpected(staged.error());

    uint64_t parkedOffset = static_cast<uint64_t>(appendByteCount_);
    PieceCursor cursor;
    if (auto copied = appendDocumentRange(cursor, range.lowerBound, range.upperBound); !copied)
        return std::unexpected(copied.error());
    if (!parked) {
        uint64_t insertedOffset = static_cast<uint64_t>(appendByteCount_);
        if (auto written = appendBytes(bytes.data(), bytes.size()); !written) return std::unexpected(written.error());
        // The staged record already names the predicted offset; had the bytes landed elsewhere, it
        // would show other data.
        if (insertedOffset != insertion.storeOffset) return std::unexpected(Error::io(EIO));
    }

    swapIn(*staged, *newLength);
    // An edit that is not recorded must empty the ring, because older records hold locations in
    // the text as it stood before this edit.
    if (!parked && fitsUndoRecord(removed, inserted, maximumUndoBytes_)) {
        record({range.lowerBound, parkedOffset, insertion.storeOffset, static_cast<uint32_t>(removed),
                static_cast<uint32_t>(inserted)});
    } else {
        discardUndoRing();
    }
    afterMutation();
    return removed > 0 ? ParkedRun{parkedOffset, removed} : ParkedRun::empty();
}

// MARK: Compaction

std::expected<void, VeltoPieceTableError> VeltoPieceTable::compact() {
    // Rewrites the text as one piece at the store's end. The text itself stays the same, so undo
    // locations and store offsets keep their meaning. The store grows by byteCount_ bytes, and the
    // old bytes remain in it.
    if (pieceCount_ <= 1) return {};
    uint64_t start = static_cast<uint64_t>(appendByteCount_);
    PieceCursor cursor;
    if (auto copied = appendDocumentRange(cursor, 0, static_cast<uint64_t>(byteCount_)); !copied) return copied;
    if (static_cast<uint64_t>(appendByteCount_) - start != static_cast<uint64_t>(byteCount_))
        return std::unexpected(Error::io(EIO));
    staging_[0] = VeltoPieceRecord(start, static_cast<uint64_t>(byteCount_), VeltoPieceRecord::appendStore);
    ++stagedRecordCount_;
    swapIn(byteCount_ > 0 ? 1 : 0, static_cast<uint64_t>(byteCount_));
    afterMutation();
    return {};
}

// MARK: Batches

std::expected<std::vector<ParkedRun>, VeltoPieceTableError>
VeltoPieceTable::replaceBatch(std::span<const VeltoPieceEdit> edits) {
    return applyBatch(edits);
}

std::expected<std::vector<ParkedRun>, VeltoPieceTableError>
VeltoPieceTable::replaceBatch(std::span<const ByteEdit> edits) {
    return applyBatch(edits);
}

std::expected<std::vector<ParkedRun>, VeltoPieceTableError>
VeltoPieceTable::replaceParkedBatch(std::span<const VeltoPieceParkedEdit> edits) {
    return applyBatch(edits);
}

std::expected<std::vector<ParkedRun>, VeltoPieceTableError>
VeltoPieceTable::replaceParkedBatch(std::span<const ParkedEdit> edits) {
    return applyBatch(edits);
}

template <typename Edit>
std::expected<std::vector<ParkedRun>, VeltoPieceTableError> VeltoPieceTable::applyBatch(std::span<const Edit> edits) {
    constexpr bool parked = isParked<Edit>;
    // For byte edits only the length counts at this stage; the offset 0 is replaced once the bytes
    // are in the store.
    auto runOf = [](const Edit& edit) {
        if constexpr (parked) return edit.replacement;
        else return ParkedRun{0, edit.replacement.size()};
    };

    // Descending, non-overlapping, inside the document; parked runs inside the store.
    uint64_t previousLower = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    uint64_t removed = 0;
    uint64_t inserted = 0;
    for (const Edit& edit : edits) {
        ByteRange range = rangeOf(edit);
        // Edits may touch: 5..<8 may be followed by 2..<5. Of two insertions at offset 5, the
        // later in the list ends up first in the text.
        if (!isValidRange(range) || range.upperBound > previousLower) return std::unexpected(Error::invalidRange());
        if constexpr (parked) {
            if (!isStoredRun(edit.replacement)) return std::unexpected(Error::invalidRange());
        }
        previousLower = range.lowerBound;
        // Disjoint ranges inside the document keep this sum within its length, while the
        // replacement lengths have no such bound and need the overflow check.
        removed += range.count();
        if (__builtin_add_overflow(inserted, runOf(edit).byteLength, &inserted)) {
            return std::unexpected(Error::documentLimit(std::numeric_limits<int64_t>::max(), maximumDocumentBytes_));
        }
    }
    if (edits.empty()) return std::vector<ParkedRun>{};
    if (edits.size() == 1) {
        const Edit& edit = edits.front();
        std::expected<ParkedRun, Error> run;
        if constexpr (parked) run = replace(rangeOf(edit), edit.replacement);
        else run = replace(rangeOf(edit), std::span<const uint8_t>(edit.replacement));
        if (!run) return std::unexpected(run.error());
        return std::vector<ParkedRun>{*run};
    }

    auto newLength = resultingLength(removed, inserted);
    if (!newLength) return std::unexpected(newLength.error());
    uint64_t needed = removed;
    // Parked replacements are in the store already, so only the removed bytes need room for them.
    if (!parked && __builtin_add_overflow(needed, inserted, &needed)) needed = std::numeric_limits<uint64_t>::max();
    if (!storeHasRoom(needed)) {
        uint64_t required = 0;
        if (__builtin_add_overflow(static_cast<uint64_t>(appendByteCount_), needed, &required) ||
            required > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            required = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
        }
        return std::unexpected(Error::appendStoreLimit(static_cast<int64_t>(required), maximumAppendBytes_));
    }

    // Park and write in ascending order, reading the piece list once.
    std::vector<ParkedRun> runs(edits.size());
    std::vector<BatchInsertion> insertions;
    insertions.reserve(edits.size());
    PieceCursor cursor;
    for (std::size_t index = edits.size(); index-- > 0;) {
        const Edit& edit = edits[index];
        ByteRange range = rangeOf(edit);
        uint64_t parkedOffset = static_cast<uint64_t>(appendByteCount_);
        if (auto copied = appendDocumentRange(cursor, range.lowerBound, range.upperBound); !copied)
            return std::unexpected(copied.error());
        // Storing by index keeps the results in the order of `edits`, although the loop runs from
        // the last edit to the first.
        runs[index] = range.isEmpty() ? ParkedRun::empty() : ParkedRun{parkedOffset, range.count()};
        ParkedRun replacement = runOf(edit);
        if constexpr (!parked) {
            replacement.storeOffset = static_cast<uint64_t>(appendByteCount_);
            if (auto written = appendBytes(edit.replacement.data(), edit.replacement.size()); !written)
                return std::unexpected(written.error());
        }
        insertions.push_back({range, parkedOffset, replacement.storeOffset, replacement.byteLength});
    }

    auto staged = stage(insertions);
    // Compaction would not be enough for every batch: 5,000 separate edits inside one piece can
    // need 10,001 records, above the default limit of 8,192. Flattening needs at most one.
    if (!staged && staged.error().code == Error::Code::pieceLimit) staged = flatten(insertions, *newLength);
    if (!staged) return std::unexpected(staged.error());
    swapIn(*staged, *newLength);

    // Undo records from the highest edit to the lowest, so the lowest is
    // undone first. A batch is recorded whole or the ring is discarded.
    bool recordable = !parked;
    for (const BatchInsertion& insertion : insertions) {
        recordable = recordable && fitsUndoRecord(insertion.range.count(), insertion.length, maximumUndoBytes_);
    }
    if (recordable) {
        // Locations are offsets in the text before the batch. If one edit inserts 2 bytes at 0 and
        // another replaces 10..<11, the second change sits at 12 afterwards, and is back at its
        // recorded 10 once the insertion is undone.
        for (auto it = insertions.rbegin(); it != insertions.rend(); ++it) {
            record({it->range.lowerBound, it->removedStoreOffset, it->storeOffset,
                    static_cast<uint32_t>(it->range.count()), static_cast<uint32_t>(it->length)});
        }
    } else {
        discardUndoRing();
    }
    afterMutation();
    return runs;
}

} // namespace velto
