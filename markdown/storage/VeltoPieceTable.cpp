/*
 * Sets up a piece table over a mapped document, finds and copies its text, and adds bytes to its
 * append store. A lookup turns a document offset into a piece and an offset in that piece's
 * source; the bytes then come from the mapping or from the store file. Functions that copy mapped
 * bytes also ask whether the file was truncated, because the copy itself cannot tell. The store is
 * written only at appendByteCount_, which moves forward after each successful write, so bytes that
 * pieces or parked runs refer to stay as they are.
 */
#include "markdown/storage/VeltoPieceTable.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <sys/mman.h>

#include "markdown/storage/VeltoPrivateTemporaryFiles.hpp"

namespace velto {

namespace {

constexpr int64_t int64Max = std::numeric_limits<int64_t>::max();

// Size of the store read-ahead block; store parts of at least half of it are
// read directly.
constexpr uint64_t storeCacheBytes = 65'536;

// Largest write of mapped-file bytes to the store in one call; the store's
// end is compared with its maximum before each.
constexpr uint64_t originalWriteChunk = uint64_t{1} << 20;

#ifdef NDEBUG
std::atomic<bool> checksEnabled{false};
#else
std::atomic<bool> checksEnabled{true};
#endif

// Multiplies in 128 bits, where two 64-bit factors cannot overflow, and then compares with
// int64Max. `product` is left untouched when the answer is false.
bool multiplyFits(int64_t count, int64_t size, std::size_t& product) {
    unsigned __int128 wide = static_cast<unsigned __int128>(count) * static_cast<unsigned __int128>(size);
    if (wide > static_cast<unsigned __int128>(int64Max)) return false;
    product = static_cast<std::size_t>(wide);
    return true;
}

} // namespace

// MARK: Creation

std::expected<std::shared_ptr<VeltoPieceTable>, VeltoPieceTableError>
VeltoPieceTable::create(std::shared_ptr<const VeltoMappedDocument> original, const Limits& limits,
                        std::shared_ptr<StorageSystemCalls> calls) {
    // A missing document is reported through the temporary-file error with EINVAL.
    if (!original) return std::unexpected(Error::temporaryFile(EINVAL));
    if (!calls) calls = StorageSystemCalls::standard();

    // The constructor is private, so make_shared cannot reach it. From here on every early return
    // destroys this table, and the destructor frees what it already holds.
    std::shared_ptr<VeltoPieceTable> table(new VeltoPieceTable());
    // Set before the first mapping is made: the destructor releases nothing while calls_ is null.
    table->calls_ = calls;
    table->originalBytes_ = original->mapping();
    table->originalByteCount_ = static_cast<uint64_t>(std::max<int64_t>(original->byteCount(), 0));
    // Moved last, because the lines above still read through `original`.
    table->original_ = std::move(original);

    int64_t fileSize = static_cast<int64_t>(table->originalByteCount_);
    table->maximumPieces_ = std::max<int64_t>(limits.maximumPieces, 4);
    table->maximumUndoActions_ = std::max<int64_t>(limits.maximumUndoActions, 1);
    table->maximumUndoBytes_ = std::max<int64_t>(limits.maximumUndoBytes, 0);
    table->maximumAppendBytes_ = std::max<int64_t>(limits.maximumAppendBytes, 0);
    // Clamped against the append maximum computed just above, so that line has to come first.
    table->maximumGrowthBytes_ = std::min(std::max<int64_t>(limits.maximumGrowthBytes, 0), table->maximumAppendBytes_);
    int64_t documentMaximum = std::max<int64_t>(limits.maximumDocumentBytes, 0);
    // A file already above the limit still opens, with its own size plus the growth allowance as
    // the new limit. With a limit of 50, a file of 100 bytes and a growth of 20 the maximum
    // becomes 120; a sum that overflows becomes int64Max.
    if (documentMaximum < fileSize) {
        int64_t grown = 0;
        documentMaximum = __builtin_add_overflow(fileSize, table->maximumGrowthBytes_, &grown) ? int64Max : grown;
    }
    table->maximumDocumentBytes_ = documentMaximum;

    std::size_t pieceBytes = 0;
    std::size_t actionBytes = 0;
    // Rejects region sizes that cannot be represented before anything is mapped. The bound of a
    // quarter applies to the piece region because its size is doubled below for the staging list.
    if (!multiplyFits(table->maximumPieces_, sizeof(VeltoPieceRecord), pieceBytes) ||
        !multiplyFits(table->maximumUndoActions_, sizeof(VeltoPieceUndoRecord), actionBytes) ||
        pieceBytes > static_cast<std::size_t>(int64Max / 4)) {
        return std::unexpected(Error::temporaryFile(ENOMEM));
    }
    table->pieceRegionBytes_ = pieceBytes;
    table->actionRegionBytes_ = actionBytes;
    // With the smallest limits, 4 pieces and 1 undo action, this is 4 x 24 x 2 + 32 + 65,536 =
    // 65,760 bytes.
    table->mappedRecordBytes_ = static_cast<int64_t>(pieceBytes * 2 + actionBytes) + scratchByteCount;
    table->byteCount_ = fileSize;
    // An empty file starts with no piece at all, since a stored piece is never empty.
    table->pieceCount_ = fileSize > 0 ? 1 : 0;

    // Regions in order: pieces, staging, undo ring, scratch. The destructor
    // releases whatever was made before a failure.
    struct Region {
        void** storage;
        std::size_t length;
    };
    const Region regions[] = {{&table->pieceStorage_, pieceBytes},
                              {&table->stagingStorage_, pieceBytes},
                              {&table->actionStorage_, actionBytes},
                              {&table->scratchStorage_, static_cast<std::size_t>(scratchByteCount)},
                              {&table->storeCacheStorage_, static_cast<std::size_t>(storeCacheBytes)}};
    for (const Region& region : regions) {
        void* address = calls->mapAnonymous(region.length);
        // A failed address is not stored, so the destructor sees null for this region and unmaps
        // only the earlier ones.
        if (address == MAP_FAILED || address == nullptr) {
            int failure = errno != 0 ? errno : ENOMEM;
            return std::unexpected(Error::temporaryFile(failure));
        }
        *region.storage = address;
    }
    table->pieces_ = static_cast<VeltoPieceRecord*>(table->pieceStorage_);
    table->staging_ = static_cast<VeltoPieceRecord*>(table->stagingStorage_);
    table->actions_ = static_cast<VeltoPieceUndoRecord*>(table->actionStorage_);
    table->scratch_ = static_cast<uint8_t*>(table->scratchStorage_);
    table->storeCache_ = static_cast<uint8_t*>(table->storeCacheStorage_);

    auto store = VeltoPrivateTemporaryFiles::createUnlinked(VeltoPrivateTemporaryFiles::pieceTablePrefix, *calls);
    // appendDescriptor_ is still -1 here, so the destructor unmaps the regions but closes nothing.
    if (!store) return std::unexpected(Error::temporaryFile(store.error().posixCode()));
    table->appendDescriptor_ = *store;

    // Anonymous mappings start zeroed.
    if (fileSize > 0) table->pieces_[0] = VeltoPieceRecord(0, static_cast<uint64_t>(fileSize), VeltoPieceRecord::original);
    table->afterMutation();
    return table;
}

// Tests each resource on its own because create() can give up after any of them. The lengths must
// equal those used for mapping, which is why the two computed region sizes are kept as fields.
VeltoPieceTable::~VeltoPieceTable() {
    if (calls_) {
        if (pieceStorage_) calls_->unmap(pieceStorage_, pieceRegionBytes_);
        if (stagingStorage_) calls_->unmap(stagingStorage_, pieceRegionBytes_);
        if (actionStorage_) calls_->unmap(actionStorage_, actionRegionBytes_);
        if (scratchStorage_) calls_->unmap(scratchStorage_, static_cast<std::size_t>(scratchByteCount));
        if (storeCacheStorage_) calls_->unmap(storeCacheStorage_, static_cast<std::size_t>(storeCacheBytes));
        if (appendDescriptor_ >= 0) calls_->close(appendDescriptor_);
    }
}

// MARK: Lookups

std::optional<VeltoPieceRecord> VeltoPieceTable::piece(int64_t index) const {
    if (index < 0 || index >= pieceCount_) return std::nullopt;
    return pieces_[index];
}

// Accepts an empty range, also one at the very end of the text; callers that need bytes test for
// emptiness themselves.
bool VeltoPieceTable::isValidRange(ByteRange range) const {
    return range.lowerBound <= range.upperBound && range.upperBound <= static_cast<uint64_t>(byteCount_);
}

// Walks forward to the piece that holds `position`. With pieces of 10 and 5 bytes, position 10
// gives index 1 and start 10, because a piece ending exactly at the position is passed over. A
// position at or past the end of the text gives index pieceCount_, so callers check the index
// before using it.
VeltoPieceTable::PieceCursor VeltoPieceTable::locate(uint64_t position) const {
    // The walk cannot go backwards: a position before the hint starts again at the first piece. A
    // hint left from another piece list would give wrong offsets.
    PieceCursor cursor = position >= locateHint_.start ? locateHint_ : PieceCursor{};
    while (cursor.index < pieceCount_ && cursor.start + pieces_[cursor.index].byteLength <= position) {
        cursor.start += pieces_[cursor.index].byteLength;
        ++cursor.index;
    }
    locateHint_ = cursor;
    return cursor;
}

std::optional<ByteRange> VeltoPieceTable::originalRange(ByteRange range) const {
    if (range.isEmpty() || !isValidRange(range)) return std::nullopt;
    PieceCursor at = locate(range.lowerBound);
    if (at.index >= pieceCount_) return std::nullopt;
    const VeltoPieceRecord& record = pieces_[at.index];
    // The whole range has to fit in this one piece. A range that runs into the next piece gets no
    // answer, even if that piece is unedited too.
    if (record.source != VeltoPieceRecord::original || range.upperBound > at.start + record.byteLength) return std::nullopt;
    // For a piece at document offset 40 with sourceOffset 100, the range 45..<50 maps to 105..<110
    // in the file.
    uint64_t lower = record.sourceOffset + (range.lowerBound - at.start);
    ByteRange mapped{lower, lower + range.count()};
    if (mapped.upperBound > originalByteCount_) return std::nullopt;
    return mapped;
}

std::optional<ByteRange> VeltoPieceTable::originalRun(uint64_t position) const {
    if (position >= static_cast<uint64_t>(byteCount_)) return std::nullopt;
    PieceCursor at = locate(position);
    if (at.index >= pieceCount_) return std::nullopt;
    const VeltoPieceRecord& record = pieces_[at.index];
    if (record.source != VeltoPieceRecord::original) return std::nullopt;
    return ByteRange{record.sourceOffset + (position - at.start), record.sourceEnd()};
}

// Computes the text length after an edit and checks it against the limit. `removed` must not
// exceed byteCount_, or the unsigned subtraction wraps. With 100 bytes, 10 removed and 30 inserted
// the result is 120, which a maximum of 110 turns into documentLimit(120, 110).
std::expected<uint64_t, VeltoPieceTableError> VeltoPieceTable::resultingLength(uint64_t removed,
                                                                                uint64_t inserted) const {
    uint64_t length = 0;
    if (__builtin_add_overflow(static_cast<uint64_t>(byteCount_) - removed, inserted, &length) ||
        length > static_cast<uint64_t>(int64Max)) {
        // The real length does not fit in int64_t here, so int64Max is reported in its place.
        return std::unexpected(Error::documentLimit(int64Max, maximumDocumentBytes_));
    }
    if (length > static_cast<uint64_t>(maximumDocumentBytes_)) {
        return std::unexpected(Error::documentLimit(static_cast<int64_t>(length), maximumDocumentBytes_));
    }
    return length;
}

// MARK: Store I/O

bool VeltoPieceTable::storeHasRoom(uint64_t count) const {
    // The inner min keeps the subtraction from going negative. With a maximum of 100 and 90 bytes
    // used there is room for 10, so a count of 10 passes and 11 does not.
    uint64_t room = static_cast<uint64_t>(maximumAppendBytes_ - std::min(appendByteCount_, maximumAppendBytes_));
    return room >= count;
}

bool VeltoPieceTable::isStoredRun(ParkedRun run) const {
    uint64_t end = static_cast<uint64_t>(appendByteCount_);
    // Compares with `end - storeOffset` rather than adding offset and length, whose sum could
    // wrap. With 100 bytes stored, a run of 10 at offset 90 passes and one of 11 fails; an empty
    // run at offset 100 passes.
    return run.storeOffset <= end && run.byteLength <= end - run.storeOffset;
}

std::optional<VeltoPieceTableError> VeltoPieceTable::originalFailure() const {
    // The mapped document zero-fills pages past a truncation; such bytes are
    // not the file's and must not be passed on as text.
    if (original_->wasTruncated()) return Error::io(EIO);
    return std::nullopt;
}

// Appends in chunks of at most 1 MiB, so 2.5 MiB takes three writes. The limit is tested per
// chunk: when a later chunk fails, the earlier ones stay in the store and stay counted, though no
// piece refers to them yet.
std::expected<void, VeltoPieceTableError> VeltoPieceTable::appendBytes(const uint8_t* bytes, uint64_t count) {
    while (count > 0) {
        uint64_t chunk = std::min(count, originalWriteChunk);
        int64_t end = appendByteCount_ + static_cast<int64_t>(chunk);
        if (end > maximumAppendBytes_) return std::unexpected(Error::appendStoreLimit(end, maximumAppendBytes_));
        int failure = calls_->writeFullyAt(appendDescriptor_, {bytes, static_cast<std::size_t>(chunk)},
                                           static_cast<uint64_t>(appendByteCount_));
        if (failure != 0) return std::unexpected(Error::io(failure));
        // Advanced only after the whole chunk is written. Bytes from a write that failed midway
        // lie beyond the count, and the next append overwrites them.
        appendByteCount_ = end;
        bytes += chunk;
        count -= chunk;
    }
    return {};
}

std::expected<void, VeltoPieceTableError> VeltoPieceTable::appendFromOriginal(uint64_t offset, uint64_t count) {
    if (auto failure = originalFailure()) return std::unexpected(*failure);
    if (auto written = appendBytes(originalBytes_ + offset, count); !written) return written;
    // Asked again because the file may be truncated while it is being copied. A failure here
    // leaves the copied bytes in the store, and the caller must not refer to them.
    if (auto failure = originalFailure()) return std::unexpected(*failure);
    return {};
}

// Copies store bytes to the end of the same store by way of scratch_, whose previous contents are
// lost. The source must lie below the current end; appends land behind it and so never overwrite
// what is still to be read.
std::expected<void, VeltoPieceTableError> VeltoPieceTable::appendFromStore(uint64_t offset, uint64_t count) {
    while (count > 0) {
        uint64_t chunk = std::min<uint64_t>(count, scratchByteCount);
        int failure = calls_->readFullyAt(appendDescriptor_, {scratch_, static_cast<std::size_t>(chunk)}, offset);
        if (failure != 0) return std::unexpected(Error::io(failure));
        if (auto written = appendBytes(scratch_, chunk); !written) return written;
        offset += chunk;
        count -= chunk;
    }
    return {};
}

// Appends the document bytes lower..<upper to the store, whichever source each piece has. The
// cursor only moves forward, so successive calls need ascending ranges, and a cursor already past
// `lower` would skip bytes. With pieces 0..<10 and 10..<15, the range 8..<12 copies 2 bytes from
// the first piece and 2 from the second.
std::expected<void, VeltoPieceTableError> VeltoPieceTable::appendDocumentRange(PieceCursor& cursor, uint64_t lower,
                                                                               uint64_t upper) {
    if (lower >= upper) return {};
    while (cursor.index < pieceCount_ && cursor.start + pieces_[cursor.index].byteLength <= lower) {
        cursor.start += pieces_[cursor.index].byteLength;
        ++cursor.index;
    }
    while (cursor.index < pieceCount_ && cursor.start < upper) {
        // Copy: the store may be written while `pieces_` stays as it is, but
        // keep no reference across calls.
        VeltoPieceRecord record = pieces_[cursor.index];
        uint64_t end = cursor.start + record.byteLength;
        uint64_t partLower = std::max(lower, cursor.start);
        uint64_t partUpper = std::min(upper, end);
        uint64_t offset = record.sourceOffset + (partLower - cursor.start);
        auto copied = record.source == VeltoPieceRecord::original ? appendFromOriginal(offset, partUpper - partLower)
                                                                  : appendFromStore(offset, partUpper - partLower);
        if (!copied) return copied;
        // The piece reaches past `upper`, so the cursor stays on it and a later call can copy the
        // rest. A piece ending exactly at `upper` is used up and gets stepped over.
        if (end > upper) break;
        cursor.start = end;
        ++cursor.index;
    }
    return {};
}

// MARK: Reading and streaming

int VeltoPieceTable::readStore(uint64_t offset, uint8_t* out, std::size_t count) const {
    // Large reads go straight to the caller's buffer and leave the cached block alone.
    if (count >= storeCacheBytes / 2) return calls_->readFullyAt(appendDescriptor_, {out, count}, offset);
    // A block that was cut short at the old end of the store misses here once the store has grown,
    // and is then read again.
    if (offset < storeCacheStart_ || offset + count > storeCacheStart_ + storeCacheLength_) {
        // Aligned to half a block, so the block always covers the whole part.
        uint64_t start = offset - offset % (storeCacheBytes / 2);
        uint64_t length = std::min(storeCacheBytes, static_cast<uint64_t>(appendByteCount_) - start);
        // Marks the block empty before reading: a read that fails midway may have overwritten
        // storeCache_, and the old bounds would then vouch for the wrong bytes.
        storeCacheLength_ = 0;
        int failure = calls_->readFullyAt(appendDescriptor_, {storeCache_, static_cast<std::size_t>(length)}, start);
        if (failure != 0) return failure;
        storeCacheStart_ = start;
        storeCacheLength_ = length;
    }
    std::memcpy(out, storeCache_ + (offset - storeCacheStart_), count);
    return 0;
}

// Walks the pieces that overlap the range and copies each part behind the previous one in
// `buffer`. After an error `buffer` may already hold part of the text, so its contents count only
// on success.
std::expected<int64_t, VeltoPieceTableError> VeltoPieceTable::read(ByteRange range, std::span<uint8_t> buffer) const {
    if (!isValidRange(range)) return std::unexpected(Error::invalidRange());
    if (buffer.size() < range.count()) {
        return std::unexpected(
            Error::outputTooSmall(static_cast<int64_t>(range.count()), static_cast<int64_t>(buffer.size())));
    }
    if (range.isEmpty()) return 0;

    bool touchedOriginal = false;
    PieceCursor cursor = locate(range.lowerBound);
    uint8_t* out = buffer.data();
    while (cursor.index < pieceCount_ && cursor.start < range.upperBound) {
        const VeltoPieceRecord& record = pieces_[cursor.index];
        uint64_t end = cursor.start + record.byteLength;
        uint64_t partLower = std::max(range.lowerBound, cursor.start);
        uint64_t partUpper = std::min(range.upperBound, end);
        // Document offset to source offset: the distance into the piece is added to where the
        // piece starts in its source.
        uint64_t offset = record.sourceOffset + (partLower - cursor.start);
        std::size_t count = static_cast<std::size_t>(partUpper - partLower);
        if (record.source == VeltoPieceRecord::original) {
            std::memcpy(out, originalBytes_ + offset, count);
            touchedOriginal = true;
        } else {
            if (int failure = readStore(offset, out, count); failure != 0) return std::unexpected(Error::io(failure));
        }
        out += count;
        if (end > range.upperBound) break;
        cursor.start = end;
        ++cursor.index;
    }
    // Checked after the copies, so a truncation that happened during them is noticed as well.
    // Reads served wholly from the store do not depend on the mapped file and skip this.
    if (touchedOriginal) {
        if (auto failure = originalFailure()) return std::unexpected(*failure);
    }
    return static_cast<int64_t>(range.count());
}

std::expected<std::vector<uint8_t>, VeltoPieceTableError> VeltoPieceTable::readParkedBytes(ParkedRun run) const {
    uint64_t maximum = static_cast<uint64_t>(maximumAppendBytes_);
    if (run.storeOffset > maximum || run.byteLength > maximum - run.storeOffset) {
        return std::unexpected(Error::invalidRange());
    }
    if (run.byteLength == 0) return std::vector<uint8_t>{};
    std::vector<uint8_t> bytes(static_cast<std::size_t>(run.byteLength));
    int failure = calls_->readFullyAt(appendDescriptor_, bytes, run.storeOffset);
    if (failure != 0) return std::unexpected(Error::io(failure));
    return bytes;
}

// Writes mapped pieces straight from the mapping and store pieces through scratch_, at most 64 KiB
// at a time. Output already written is not taken back on an error, so the descriptor may then hold
// only the beginning of the text.
std::expected<void, VeltoPieceTableError> VeltoPieceTable::stream(int descriptor) {
    bool touchedOriginal = false;
    for (int64_t index = 0; index < pieceCount_; ++index) {
        const VeltoPieceRecord record = pieces_[index];
        if (record.source == VeltoPieceRecord::original) {
            // Tested before each mapped piece, so a truncation already known stops the output
            // before more zero-filled bytes are written.
            if (auto failure = originalFailure()) return std::unexpected(*failure);
            touchedOriginal = true;
            int failure = calls_->writeFully(
                descriptor, {originalBytes_ + record.sourceOffset, static_cast<std::size_t>(record.byteLength)});
            if (failure != 0) return std::unexpected(Error::io(failure));
            continue;
        }
        uint64_t offset = record.sourceOffset;
        uint64_t remaining = record.byteLength;
        while (remaining > 0) {
            std::size_t chunk = static_cast<std::size_t>(std::min<uint64_t>(remaining, scratchByteCount));
            int failure = calls_->readFullyAt(appendDescriptor_, {scratch_, chunk}, offset);
            // Written only if the read succeeded; either error number leaves through the same
            // return below.
            if (failure == 0) failure = calls_->writeFully(descriptor, {scratch_, chunk});
            if (failure != 0) return std::unexpected(Error::io(failure));
            offset += chunk;
            remaining -= chunk;
        }
    }
    // Catches a truncation that came after the last test, while mapped bytes were being written.
    if (touchedOriginal) {
        if (auto failure = originalFailure()) return std::unexpected(*failure);
    }
    return {};
}

// MARK: Invariants

void VeltoPieceTable::setInvariantChecksEnabled(bool enabled) { checksEnabled.store(enabled); }

bool VeltoPieceTable::invariantChecksEnabled() { return checksEnabled.load(); }

void VeltoPieceTable::afterMutation() const {
    // Relaxed order is enough, since the flag only switches the check on or off and no other data
    // depends on it.
    if (checksEnabled.load(std::memory_order_relaxed)) checkInvariants();
}

// Recomputes the totals from the pieces and undo records and compares them with the stored
// counters. The cost grows with both lists, and enabled checks pay it at each afterMutation()
// call.
void VeltoPieceTable::checkInvariants() const {
    auto fail = [](const char* what, int64_t index) {
        std::fprintf(stderr, "VeltoPieceTable invariant violated: %s (at %lld)\n", what, static_cast<long long>(index));
        std::abort();
    };
    // Comes first because the loop below indexes pieces_ up to this count.
    if (pieceCount_ < 0 || pieceCount_ > maximumPieces_) fail("pieceCount within 0...maximumPieces", pieceCount_);
    uint64_t total = 0;
    for (int64_t index = 0; index < pieceCount_; ++index) {
        const VeltoPieceRecord& record = pieces_[index];
        if (record.byteLength == 0) fail("no empty piece", index);
        if (record.flags != 0 || record.reserved16 != 0 || record.reserved32 != 0) fail("reserved fields zero", index);
        if (record.source == VeltoPieceRecord::original) {
            // The offset is tested first so that the subtraction after it cannot wrap.
            if (record.sourceOffset > originalByteCount_ || record.byteLength > originalByteCount_ - record.sourceOffset)
                fail("original piece inside the mapped file", index);
        } else if (record.source == VeltoPieceRecord::appendStore) {
            // An end smaller than the offset means the 64-bit sum wrapped, which the first
            // comparison alone could miss.
            if (record.sourceEnd() > static_cast<uint64_t>(appendByteCount_) || record.sourceEnd() < record.sourceOffset)
                fail("store piece below appendByteCount", index);
        } else {
            fail("known source", index);
        }
        if (index > 0) {
            const VeltoPieceRecord& previous = pieces_[index - 1];
            // Original pieces at offset 0 with length 10 and at offset 10 with length 5 must be
            // stored as one piece of 15. Equal offsets in different sources are no such
            // continuation.
            if (previous.source == record.source && previous.sourceEnd() == record.sourceOffset)
                fail("contiguous neighbours merged", index);
        }
        total += record.byteLength;
    }
    if (total != static_cast<uint64_t>(byteCount_)) fail("piece lengths sum to byteCount", byteCount_);
    if (byteCount_ > maximumDocumentBytes_) fail("byteCount within maximumDocumentBytes", byteCount_);
    if (appendByteCount_ < 0 || appendByteCount_ > maximumAppendBytes_)
        fail("appendByteCount within maximumAppendBytes", appendByteCount_);
    if (actionCursor_ < 0 || actionCursor_ > actionCount_ || actionCount_ > maximumUndoActions_)
        fail("actionCursor <= actionCount <= maximumUndoActions", actionCursor_);
    if (actionStart_ < 0 || actionStart_ >= maximumUndoActions_) fail("actionStart inside the ring", actionStart_);
    int64_t payload = 0;
    // Runs to actionCount_, not to the cursor, so records that can still be redone count towards
    // the payload too.
    for (int64_t position = 0; position < actionCount_; ++position) {
        payload += static_cast<int64_t>(action(actionStart_ + position).payload());
    }
    if (payload != undoPayloadBytes_ || payload > maximumUndoBytes_) fail("undoPayloadBytes matches the ring", payload);
}

} // namespace velto
