#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "markdown/base/ByteRange.hpp"
#include "markdown/source/ByteEdit.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"
#include "markdown/storage/StorageSystemCalls.hpp"
#include "markdown/storage/VeltoPieceEdit.hpp"
#include "markdown/storage/VeltoPieceRecord.hpp"
#include "markdown/storage/VeltoPieceTableError.hpp"
#include "markdown/storage/VeltoPieceTableLimits.hpp"

namespace velto {

// The editable text of an open document. Unedited text stays in the read-only
// mapping of `original`; every inserted byte and every removed byte is written
// to an append store, an unlinked private temporary file that only grows, so a
// removed run stays readable (as a ParkedRun) for the table's whole life.
// The text is an ordered list of pieces naming runs of either.
//
// The piece list, a staging list of the same capacity, the undo ring and a
// 64 KiB scratch buffer are fixed anonymous mappings made once at creation:
// an edit allocates nothing. Every change is built in staging and made
// visible by one swap, after every check, read and write has succeeded, so a
// failed operation never changes the text (it may leave unreferenced store
// bytes behind).
//
// Invariants (checkInvariants):
//   - the pieces in order spell the document; their lengths sum to byteCount;
//   - no piece is empty, and no piece continues its predecessor in the same
//     source (such neighbours are always merged);
//   - pieceCount <= maximumPieces; byteCount <= maximumDocumentBytes;
//   - appendByteCount <= maximumAppendBytes; pieces of the original lie inside
//     the mapped file, pieces of the store below appendByteCount;
//   - actionCursor <= actionCount <= maximumUndoActions, and undoPayloadBytes
//     is the payload sum of the held records, at most maximumUndoBytes;
//   - every held undo record describes the text: after any change that was
//     not recorded the ring is discarded, never left stale.
//
// One thread at a time: even reads share the scratch region.
class VeltoPieceTable {
public:
    static constexpr int64_t defaultMaximumDocumentBytes = VeltoPieceTableLimits::defaultMaximumDocumentBytes;
    static constexpr int64_t defaultMaximumPieces = VeltoPieceTableLimits::defaultMaximumPieces;
    static constexpr int64_t defaultMaximumUndoActions = VeltoPieceTableLimits::defaultMaximumUndoActions;
    static constexpr int64_t defaultMaximumUndoBytes = VeltoPieceTableLimits::defaultMaximumUndoBytes;
    static constexpr int64_t defaultMaximumAppendBytes = VeltoPieceTableLimits::defaultMaximumAppendBytes;
    static constexpr int64_t defaultMaximumGrowthBytes = VeltoPieceTableLimits::defaultMaximumGrowthBytes;
    static constexpr int64_t scratchByteCount = 65'536;

    using Limits = VeltoPieceTableLimits;

    // One edit of a batch being committed, in the coordinates before the batch.
    struct BatchInsertion {
        ByteRange range;
        uint64_t removedStoreOffset = 0; // where the removed bytes were parked
        uint64_t storeOffset = 0;        // where the replacement lies in the store
        uint64_t length = 0;             // replacement length

        friend constexpr bool operator==(const BatchInsertion&, const BatchInsertion&) = default;
    };

    // Creates a table over `original`. Limits are clamped: maximumPieces >= 4,
    // maximumUndoActions >= 1, undo and append maxima >= 0, growth in
    // 0...maximumAppendBytes; a file larger than maximumDocumentBytes may grow
    // by the growth allowance. `calls` defaults to the real system calls.
    static std::expected<std::shared_ptr<VeltoPieceTable>, VeltoPieceTableError>
    create(std::shared_ptr<const VeltoMappedDocument> original, const Limits& limits = {},
           std::shared_ptr<StorageSystemCalls> calls = nullptr);

    ~VeltoPieceTable();
    VeltoPieceTable(const VeltoPieceTable&) = delete;
    VeltoPieceTable& operator=(const VeltoPieceTable&) = delete;

    const std::shared_ptr<const VeltoMappedDocument>& original() const { return original_; }

    // Limits after clamping.
    int64_t maximumPieces() const { return maximumPieces_; }
    int64_t maximumUndoActions() const { return maximumUndoActions_; }
    int64_t maximumDocumentBytes() const { return maximumDocumentBytes_; }
    int64_t maximumUndoBytes() const { return maximumUndoBytes_; }
    int64_t maximumAppendBytes() const { return maximumAppendBytes_; }
    int64_t maximumGrowthBytes() const { return maximumGrowthBytes_; }
    // maximumPieces x 48 + maximumUndoActions x 32 + scratchByteCount.
    int64_t mappedRecordBytes() const { return mappedRecordBytes_; }

    int64_t byteCount() const { return byteCount_; }
    int64_t pieceCount() const { return pieceCount_; }
    int64_t appendByteCount() const { return appendByteCount_; }
    int64_t undoPayloadBytes() const { return undoPayloadBytes_; }
    // Records offered to staging since creation (a statistic, never reset).
    int64_t stagedRecordCount() const { return stagedRecordCount_; }
    int64_t actionCount() const { return actionCount_; }
    int64_t actionCursor() const { return actionCursor_; }
    bool canUndo() const { return actionCursor_ > 0; }
    bool canRedo() const { return actionCursor_ < actionCount_; }

    // The record at `index` of the current list; nothing outside 0..<pieceCount.
    std::optional<VeltoPieceRecord> piece(int64_t index) const;

    // Replaces `range` with `bytes`: parks the removed bytes, appends the new
    // ones, records an undo record. Answers the parked run (empty for a pure
    // insertion). Compacts once when the piece list is full.
    std::expected<ParkedRun, VeltoPieceTableError> replace(ByteRange range, std::span<const uint8_t> bytes);
    // Replaces `range` with bytes already in the store (which must lie below
    // appendByteCount). Records nothing and discards the undo ring.
    std::expected<ParkedRun, VeltoPieceTableError> replace(ByteRange range, ParkedRun run);

    // Batches: edits sorted from the end of the document towards its start,
    // not overlapping (touching is fine). All or nothing for the text; answers
    // the parked run of each edit in the order given. A batch whose piece list
    // would overflow is flattened into one store piece.
    std::expected<std::vector<ParkedRun>, VeltoPieceTableError> replaceBatch(std::span<const VeltoPieceEdit> edits);
    std::expected<std::vector<ParkedRun>, VeltoPieceTableError> replaceBatch(std::span<const ByteEdit> edits);
    // Records nothing and discards the undo ring.
    std::expected<std::vector<ParkedRun>, VeltoPieceTableError>
    replaceParkedBatch(std::span<const VeltoPieceParkedEdit> edits);
    std::expected<std::vector<ParkedRun>, VeltoPieceTableError> replaceParkedBatch(std::span<const ParkedEdit> edits);

    // Rewrites the text as one store piece (nothing for at most one piece).
    std::expected<void, VeltoPieceTableError> compact();

    // Copies `range` into the start of `buffer`; answers the range's length.
    std::expected<int64_t, VeltoPieceTableError> read(ByteRange range, std::span<uint8_t> buffer) const;
    // The bytes of a run of the store.
    std::expected<std::vector<uint8_t>, VeltoPieceTableError> readParkedBytes(ParkedRun run) const;
    // Writes the whole text at the descriptor's current position.
    std::expected<void, VeltoPieceTableError> stream(int descriptor);

    // Steps the table's own undo ring; false when there is nothing to step.
    std::expected<bool, VeltoPieceTableError> undo();
    std::expected<bool, VeltoPieceTableError> redo();

    // The mapped-file range of a non-empty document range lying wholly inside
    // one unedited piece; nothing otherwise.
    std::optional<ByteRange> originalRange(ByteRange range) const;
    // The mapped-file range from `position` to the end of its unedited piece;
    // nothing past the end or inside store text.
    std::optional<ByteRange> originalRun(uint64_t position) const;

    // Verifies the invariants above; prints the first violation and aborts.
    void checkInvariants() const;
    // Whether mutators call checkInvariants() (on by default in debug builds;
    // tests switch it on).
    static void setInvariantChecksEnabled(bool enabled);
    static bool invariantChecksEnabled();

private:
    struct PieceCursor {
        int64_t index = 0;  // first piece not wholly consumed
        uint64_t start = 0; // its document offset
    };
    using Error = VeltoPieceTableError;

    VeltoPieceTable() = default;

    // Staging and commit.
    std::expected<int64_t, Error> stage(std::span<const BatchInsertion> insertions);
    std::expected<int64_t, Error> flatten(std::span<const BatchInsertion> insertions, uint64_t newLength);
    void swapIn(int64_t stagedCount, uint64_t newLength);
    std::expected<ParkedRun, Error> replaceSingle(ByteRange range, std::span<const uint8_t> bytes,
                                                  const ParkedRun* parked);
    template <typename Edit>
    std::expected<std::vector<ParkedRun>, Error> applyBatch(std::span<const Edit> edits);
    bool isStoredRun(ParkedRun run) const;

    // Store I/O.
    std::expected<void, Error> appendBytes(const uint8_t* bytes, uint64_t count);
    std::expected<void, Error> appendFromOriginal(uint64_t offset, uint64_t count);
    std::expected<void, Error> appendFromStore(uint64_t offset, uint64_t count);
    std::expected<void, Error> appendDocumentRange(PieceCursor& cursor, uint64_t lower, uint64_t upper);
    bool storeHasRoom(uint64_t count) const;
    std::optional<Error> originalFailure() const;
    int readStore(uint64_t offset, uint8_t* out, std::size_t count) const;

    // Lookups.
    bool isValidRange(ByteRange range) const;
    PieceCursor locate(uint64_t position) const;
    std::expected<uint64_t, Error> resultingLength(uint64_t removed, uint64_t inserted) const;

    // Undo ring.
    static bool fitsUndoRecord(uint64_t removed, uint64_t inserted, int64_t maximumUndoBytes);
    VeltoPieceUndoRecord& action(int64_t position) const;
    void record(const VeltoPieceUndoRecord& undoRecord);
    void dropRedoRecords();
    void discardUndoRing();
    std::expected<bool, Error> step(bool forward);

    void afterMutation() const;

    std::shared_ptr<const VeltoMappedDocument> original_;
    std::shared_ptr<StorageSystemCalls> calls_;
    const uint8_t* originalBytes_ = nullptr;
    uint64_t originalByteCount_ = 0;

    int64_t maximumPieces_ = 0;
    int64_t maximumUndoActions_ = 0;
    int64_t maximumDocumentBytes_ = 0;
    int64_t maximumUndoBytes_ = 0;
    int64_t maximumAppendBytes_ = 0;
    int64_t maximumGrowthBytes_ = 0;
    int64_t mappedRecordBytes_ = 0;

    int64_t byteCount_ = 0;
    int64_t pieceCount_ = 0;
    int64_t appendByteCount_ = 0;
    int64_t undoPayloadBytes_ = 0;
    int64_t stagedRecordCount_ = 0;

    void* pieceStorage_ = nullptr;
    void* stagingStorage_ = nullptr;
    void* actionStorage_ = nullptr;
    void* scratchStorage_ = nullptr;
    std::size_t pieceRegionBytes_ = 0;
    std::size_t actionRegionBytes_ = 0;
    VeltoPieceRecord* pieces_ = nullptr;
    VeltoPieceRecord* staging_ = nullptr;
    VeltoPieceUndoRecord* actions_ = nullptr;
    uint8_t* scratch_ = nullptr;
    int appendDescriptor_ = -1;

    int64_t actionStart_ = 0;
    int64_t actionCount_ = 0;
    int64_t actionCursor_ = 0;

    // Last located piece, so sequential reads do not rewalk the list; reset
    // whenever the list changes.
    mutable PieceCursor locateHint_;

    // One block of store bytes read ahead for reads of short store pieces.
    // Bytes below appendByteCount are never rewritten, so a block stays valid.
    void* storeCacheStorage_ = nullptr;
    uint8_t* storeCache_ = nullptr;
    mutable uint64_t storeCacheStart_ = 0;
    mutable uint64_t storeCacheLength_ = 0;
};

} // namespace velto
