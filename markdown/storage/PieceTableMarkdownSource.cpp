/*
 * Serves windows of a piece table's current text and applies edits to it. A read is clamped to the
 * text, then answered from the mapped original where the table finds the range there, or else
 * copied into the shared arena; the scans are loops over such windows. Mutations check their
 * ranges, look at the bytes about to go, change the table, and only then raise the counter that
 * stamps both windows and shifts.
 */
#include "markdown/storage/PieceTableMarkdownSource.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>

namespace velto {

PieceTableMarkdownSource::PieceTableMarkdownSource(std::shared_ptr<VeltoPieceTable> table)
    : table_(std::move(table)), arena_(new uint8_t[arenaByteCount]) {
    // The pointer is kept after the callback returns, so it relies on the original's bytes staying
    // at the same address. When it is null, reads go through the arena and contiguousBytes answers
    // nothing.
    originalBase_ = table_->original()->withUnsafeBytes([](std::span<const uint8_t> bytes) { return bytes.data(); });
}

std::optional<VeltoPieceTableError> PieceTableMarkdownSource::readFailure() const {
    // A recorded failure takes precedence over truncation. Truncation is asked of the original
    // each time, so clearReadFailure does not clear it.
    if (lastReadFailure_) return lastReadFailure_;
    if (table_->original()->wasTruncated()) return VeltoPieceTableError::io(EIO);
    return std::nullopt;
}

ByteWindow PieceTableMarkdownSource::bytes(ByteRange range) const {
    uint64_t count = byteCount();
    uint64_t lower = std::min(range.lowerBound, count);
    uint64_t upper = std::min(range.upperBound, count);
    // Turns an inverted range into an empty one and caps the window at the arena's size. In a text
    // of 100000 bytes, 10000 to 90000 gives 10000 to 75536, so callers must loop for the rest.
    upper = std::min(std::max(upper, lower), lower + std::min(arenaByteCount, count - lower));
    if (lower == upper) return ByteWindow::empty(lower, mutationCount_);

    if (originalBase_) {
        if (auto mapped = table_->originalRange({lower, upper})) {
            return ByteWindow{{lower, upper},
                              {originalBase_ + mapped->lowerBound, static_cast<std::size_t>(mapped->count())},
                              mutationCount_};
        }
    }
    auto copied = table_->read({lower, upper}, {arena_.get(), static_cast<std::size_t>(arenaByteCount)});
    if (!copied) {
        lastReadFailure_ = copied.error();
        return ByteWindow::empty(lower, mutationCount_);
    }
    // The window ends where the copy ended, so a short read does not expose stale arena bytes.
    uint64_t end = lower + static_cast<uint64_t>(*copied);
    return ByteWindow{{lower, end}, {arena_.get(), static_cast<std::size_t>(*copied)}, mutationCount_};
}

std::optional<ByteWindow> PieceTableMarkdownSource::contiguousBytes(ByteRange range) const {
    uint64_t count = byteCount();
    uint64_t lower = std::min(range.lowerBound, count);
    uint64_t upper = std::min(range.upperBound, count);
    if (lower >= upper || !originalBase_) return std::nullopt;
    // Neither the arena nor its size limit is involved, so the window may exceed 65536 bytes and
    // leaves an earlier copied window intact.
    auto run = table_->originalRun(lower);
    if (!run) return std::nullopt;
    uint64_t end = std::min(upper, lower + run->count());
    return ByteWindow{{lower, end}, {originalBase_ + run->lowerBound, static_cast<std::size_t>(end - lower)},
                      mutationCount_};
}

std::optional<uint64_t> PieceTableMarkdownSource::readSequential(ByteRange range, std::span<uint8_t> buffer) const {
    uint64_t count = byteCount();
    uint64_t lower = std::min(range.lowerBound, count);
    uint64_t upper = std::min(range.upperBound, count);
    if (lower >= upper) return std::nullopt;
    auto run = table_->originalRun(lower);
    if (!run) return std::nullopt;
    uint64_t wanted = std::min(run->count(), upper - lower);
    int64_t read = table_->original()->read({run->lowerBound, run->lowerBound + wanted}, buffer);
    // A negative result becomes 0, as the cast would otherwise make it a huge count. The read
    // stops at the end of the unedited run, so callers go on from the count returned.
    return static_cast<uint64_t>(std::max<int64_t>(read, 0));
}

std::optional<uint64_t> PieceTableMarkdownSource::scanForward(uint64_t from, BytePredicate predicate) const {
    uint64_t count = byteCount();
    uint64_t cursor = std::min(from, count);
    while (cursor < count) {
        ByteWindow window = bytes({cursor, std::min(cursor + arenaByteCount, count)});
        // An empty window before the end means a failed read. Stopping here also prevents an
        // endless loop, since the cursor would not move.
        if (window.isEmpty()) return std::nullopt;
        for (std::size_t index = 0; index < window.bytes.size(); ++index) {
            if (predicate(window.bytes[index])) return window.range.lowerBound + index;
        }
        cursor = window.range.upperBound;
    }
    return std::nullopt;
}

std::optional<uint64_t> PieceTableMarkdownSource::scanBackward(uint64_t from, BytePredicate predicate) const {
    uint64_t end = std::min(from, byteCount());
    while (end > 0) {
        // The byte at from itself is not examined. Starting from 100000, the windows are 34464 to
        // 100000 and then 0 to 34464.
        ByteWindow window = bytes({end > arenaByteCount ? end - arenaByteCount : 0, end});
        if (window.isEmpty()) return std::nullopt;
        for (std::size_t index = window.bytes.size(); index-- > 0;) {
            if (predicate(window.bytes[index])) return window.range.lowerBound + index;
        }
        end = window.range.lowerBound;
    }
    return std::nullopt;
}

// Read aside from `bytes`, so that a failure here is not reported as the source's.
bool PieceTableMarkdownSource::holdsOnlyLetters(ByteRange range) const {
    // A pure insertion removes nothing and answers false. The limit also guarantees that the range
    // fits the buffer below.
    if (range.isEmpty() || range.count() > EditShift::lettersLimit) return false;
    std::array<uint8_t, EditShift::lettersLimit> buffer{};
    auto read = table_->read(range, buffer);
    if (!read || static_cast<uint64_t>(*read) != range.count()) return false;
    return std::all_of(buffer.begin(), buffer.begin() + *read,
                       [](uint8_t byte) { return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'); });
}

std::expected<EditShift, VeltoPieceTableError> PieceTableMarkdownSource::apply(const ByteEdit& edit) {
    if (edit.replacedRange.upperBound > byteCount()) return std::unexpected(VeltoPieceTableError::invalidRange());
    // Read before the replacement, while the range still refers to the bytes being removed.
    const bool letters = holdsOnlyLetters(edit.replacedRange);
    auto run = table_->replace(edit.replacedRange, std::span<const uint8_t>(edit.replacement));
    if (!run) return std::unexpected(run.error());
    ++mutationCount_;
    EditShift shift(edit, mutationCount_);
    shift.removedOnlyLetters = letters;
    return shift;
}

template <typename Edit, typename Apply>
std::expected<AppliedBatch, VeltoPieceTableError> PieceTableMarkdownSource::applyBatch(std::span<const Edit> edits,
                                                                                       Apply&& apply) {
    uint64_t count = byteCount();
    uint64_t previousLower = std::numeric_limits<uint64_t>::max();
    for (const Edit& edit : edits) {
        const ByteRange& range = edit.replacedRange;
        // Checks the whole batch before anything changes. Each edit must end at or before the
        // start of the previous one: 50 to 60 then 20 to 30 passes, the reverse order fails
        // because 60 > 20, and ranges that only touch are accepted.
        if (range.lowerBound > range.upperBound || range.upperBound > count || range.upperBound > previousLower) {
            return std::unexpected(VeltoPieceTableError::invalidRange());
        }
        previousLower = range.lowerBound;
    }
    std::vector<bool> letters;
    letters.reserve(edits.size());
    // Gathered for all edits before the table changes, because their ranges are in the coordinates
    // before the batch.
    for (const Edit& edit : edits) letters.push_back(holdsOnlyLetters(edit.replacedRange));
    auto runs = apply(edits);
    if (!runs) return std::unexpected(runs.error());
    // Raised once for the whole batch, and only after success, so all its shifts carry the same
    // generation.
    ++mutationCount_;
    AppliedBatch batch;
    batch.shifts.reserve(edits.size());
    for (std::size_t index = 0; index < edits.size(); ++index) {
        batch.shifts.emplace_back(edits[index], mutationCount_);
        batch.shifts.back().removedOnlyLetters = letters[index];
    }
    batch.removed = std::move(*runs);
    return batch;
}

std::expected<AppliedBatch, VeltoPieceTableError>
PieceTableMarkdownSource::applyBatchParking(std::span<const ByteEdit> edits) {
    return applyBatch(edits, [this](std::span<const ByteEdit> batch) { return table_->replaceBatch(batch); });
}

std::expected<AppliedBatch, VeltoPieceTableError>
PieceTableMarkdownSource::applyParkedBatch(std::span<const ParkedEdit> edits) {
    return applyBatch(edits, [this](std::span<const ParkedEdit> batch) { return table_->replaceParkedBatch(batch); });
}

} // namespace velto
