#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "markdown/source/ByteEdit.hpp"
#include "markdown/source/MarkdownSource.hpp"
#include "markdown/storage/EditShift.hpp"
#include "markdown/storage/VeltoPieceTable.hpp"

namespace velto {

// What a batch mutation answers: one shift per edit in the batch's order (all
// in the coordinates before the batch, all with the new generation) and, per
// edit, the run where its removed bytes were parked.
struct AppliedBatch {
    std::vector<EditShift> shifts;
    std::vector<ParkedRun> removed;

    friend bool operator==(const AppliedBatch&, const AppliedBatch&) = default;
};

// The editable source of an open document, over a VeltoPieceTable. Windows
// over unedited text point straight into the mapping; other windows are
// copied into one 64 KiB arena that the next copying read overwrites. Every
// successful mutation raises `generation` by one.
//
// Reads keep the source contract and never fail: a failed copy gives an empty
// window, which readers take as the end of the text. So that such a failure
// never passes for a short text, it is kept in `readFailure()`: callers that
// write or report text (save, export, copy, search) clear it before they read
// and check it afterwards. A truncation of the mapped file reports there too.
//
// One thread at a time: reads share the arena.
class PieceTableMarkdownSource final : public MarkdownSource {
public:
    static constexpr uint64_t arenaByteCount = 65'536;

    explicit PieceTableMarkdownSource(std::shared_ptr<VeltoPieceTable> table);

    const std::shared_ptr<VeltoPieceTable>& table() const { return table_; }

    uint64_t byteCount() const override { return static_cast<uint64_t>(table_->byteCount()); }
    uint64_t generation() const override { return mutationCount_; }
    // At most 65,536 bytes per window.
    ByteWindow bytes(ByteRange range) const override;
    std::optional<uint64_t> scanForward(uint64_t from, BytePredicate predicate) const override;
    std::optional<uint64_t> scanBackward(uint64_t from, BytePredicate predicate) const override;
    // The rest of the unedited piece at lower', pointing into the mapping.
    std::optional<ByteWindow> contiguousBytes(ByteRange range) const override;
    // Positioned reads of the file for unedited text; nothing inside edited text.
    std::optional<uint64_t> readSequential(ByteRange range, std::span<uint8_t> buffer) const override;

    // Replaces one range (recorded in the table's own undo ring).
    std::expected<EditShift, VeltoPieceTableError> apply(const ByteEdit& edit);
    // Edits sorted from the end of the document towards its start, not
    // overlapping. An empty batch still counts as a mutation.
    std::expected<AppliedBatch, VeltoPieceTableError> applyBatchParking(std::span<const ByteEdit> edits);
    // The same with replacements already parked in the store (undo and redo).
    std::expected<AppliedBatch, VeltoPieceTableError> applyParkedBatch(std::span<const ParkedEdit> edits);

    std::expected<std::vector<uint8_t>, VeltoPieceTableError> readParkedBytes(ParkedRun run) const {
        return table_->readParkedBytes(run);
    }
    // Writes the whole current text at the descriptor's position.
    std::expected<void, VeltoPieceTableError> stream(int descriptor) { return table_->stream(descriptor); }

    // The latest read failure since `clearReadFailure()`, or io(EIO) once the
    // mapped file was found truncated; nothing while every read succeeded.
    std::optional<VeltoPieceTableError> readFailure() const;
    void clearReadFailure() { lastReadFailure_.reset(); }

private:
    template <typename Edit, typename Apply>
    std::expected<AppliedBatch, VeltoPieceTableError> applyBatch(std::span<const Edit> edits, Apply&& apply);
    // Whether `range` holds only ASCII letters, at most `EditShift::lettersLimit` of them.
    bool holdsOnlyLetters(ByteRange range) const;

    std::shared_ptr<VeltoPieceTable> table_;
    std::unique_ptr<uint8_t[]> arena_;
    const uint8_t* originalBase_ = nullptr;
    uint64_t mutationCount_ = 0;
    mutable std::optional<VeltoPieceTableError> lastReadFailure_;
};

} // namespace velto
