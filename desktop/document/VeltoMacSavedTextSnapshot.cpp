/*
 * Freezes a document's text as a list of pieces and writes it out without building it in memory.
 * freeze() copies the piece records and shares the table that holds their bytes; writeTo() then
 * walks them in order, taking original pieces from the mapped file and the others from parked
 * runs. capture() uses writeTo() to fill a temporary file and returns it mapped, after checking
 * that the name still leads to the file it wrote.
 */
#include "desktop/document/VeltoMacSavedTextSnapshot.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "markdown/storage/VeltoPrivateTemporaryFiles.hpp"

namespace velto {

namespace {

constexpr uint64_t sliceBytes = uint64_t{1} << 20;
// Largest single kernel copy; keeps counts inside ssize_t.
constexpr uint64_t maximumKernelCopy = uint64_t{1} << 30;

using Unexpected = std::unexpected<VeltoLiveEditSnapshotFailure>;

} // namespace

// Costs time by the number of pieces, not bytes. byteCount_ is the sum of the copied pieces and
// later serves as the expected size of whatever was written.
VeltoMacSavedTextSnapshot VeltoMacSavedTextSnapshot::freeze(std::shared_ptr<VeltoPieceTable> table) {
    VeltoMacSavedTextSnapshot snapshot;
    snapshot.pieces_.reserve(static_cast<std::size_t>(std::max<int64_t>(table->pieceCount(), 0)));
    for (int64_t index = 0; index < table->pieceCount(); ++index) {
        if (const auto piece = table->piece(index)) {
            snapshot.pieces_.push_back(*piece);
            snapshot.byteCount_ += piece->byteLength;
        }
    }
    snapshot.table_ = std::move(table);
    return snapshot;
}

// Unedited text comes from the mapped file's descriptor, never through its
// mapping: faulting a large file's pages into this process costs more than
// the kernel's own copy. Neither that nor the table's reads of parked runs
// touches the state the owning thread edits.
std::expected<void, VeltoMacSavedTextSnapshot::WriteFailure>
VeltoMacSavedTextSnapshot::writeOriginal(const VeltoPieceRecord& piece, int descriptor, DocumentFileSystemCalls& calls,
                                         std::vector<uint8_t>& buffer) const {
    const VeltoMappedDocument& original = *table_->original();
    // The kernel advances `from` with each copy, so the fallback below resumes where it stopped.
    // For a piece at 1000 of 500 bytes, a refusal after 200 leaves `from` at 1200 and `left` at
    // 300.
    auto from = static_cast<loff_t>(piece.sourceOffset);
    uint64_t left = piece.byteLength;
    while (left > 0) {
        const ssize_t moved = ::copy_file_range(original.descriptor(), &from, descriptor, nullptr,
                                                static_cast<std::size_t>(std::min(left, maximumKernelCopy)), 0);
        if (moved > 0) {
            left -= static_cast<uint64_t>(moved);
            continue;
        }
        // Zero bytes moved means the source ended before the piece did: the original file has
        // become shorter, so its text can no longer be read in full.
        if (moved == 0) return std::unexpected(WriteFailure{EIO, true});
        if (errno == EINTR) continue;
        // Refused (another file system, an old kernel, a descriptor it cannot
        // use) or failed: reading and writing go on from here and say why.
        break;
    }
    for (uint64_t offset = static_cast<uint64_t>(from); left > 0;) {
        const uint64_t count = std::min<uint64_t>(buffer.size(), left);
        const std::span<uint8_t> into(buffer.data(), static_cast<std::size_t>(count));
        if (original.read(ByteRange{offset, offset + count}, into) != static_cast<int64_t>(count)) {
            return std::unexpected(WriteFailure{EIO, true});
        }
        if (int failure = calls.writeFully(descriptor, into); failure != 0) {
            return std::unexpected(WriteFailure{failure, false});
        }
        offset += count;
        left -= count;
    }
    return {};
}

std::expected<void, VeltoMacSavedTextSnapshot::WriteFailure>
VeltoMacSavedTextSnapshot::writeTo(int descriptor, DocumentFileSystemCalls& calls) const {
    // Sized to the text, at most one slice and at least one byte. A 300-byte text gets 300 bytes,
    // an empty one gets 1.
    std::vector<uint8_t> buffer(static_cast<std::size_t>(std::min(sliceBytes, std::max<uint64_t>(byteCount_, 1))));
    for (const VeltoPieceRecord& piece : pieces_) {
        if (piece.source == VeltoPieceRecord::original) {
            if (auto written = writeOriginal(piece, descriptor, calls, buffer); !written) return written;
            continue;
        }
        for (uint64_t done = 0; done < piece.byteLength;) {
            // A parked run of 2.5 MiB goes out as 1, 1 and 0.5 MiB, which bounds the memory held
            // at a time.
            const uint64_t count = std::min<uint64_t>(sliceBytes, piece.byteLength - done);
            auto parked = table_->readParkedBytes(ParkedRun{piece.sourceOffset + done, count});
            if (!parked || parked->size() != count) return std::unexpected(WriteFailure{EIO, true});
            if (int failure = calls.writeFully(descriptor, *parked); failure != 0) {
                return std::unexpected(WriteFailure{failure, false});
            }
            done += count;
        }
    }
    // Asked last, so that a truncation noticed during the reads above fails the write even though
    // every count came out right.
    if (const auto& original = table_->original(); original && original->wasTruncated()) {
        return std::unexpected(WriteFailure{EIO, true});
    }
    return {};
}

std::expected<std::shared_ptr<VeltoMappedDocument>, VeltoLiveEditSnapshotFailure>
VeltoMacSavedTextSnapshot::capture(uint64_t expectedBytes, DocumentFileSystemCalls& calls) const {
    // A size that already disagrees is refused before any temporary file is created.
    if (byteCount_ != expectedBytes) return Unexpected(VeltoMacLiveEditSnapshotError::changedDuringSnapshot());
    auto temporary = VeltoPrivateTemporaryFiles::createNamed(VeltoPrivateTemporaryFiles::liveBasePrefix, calls);
    if (!temporary) return Unexpected(temporary.error());
    const auto copied = writeTo(temporary->descriptor, calls);
    struct stat written {};
    // Identity is read through the descriptor while it is open, so it belongs to the file just
    // written, whatever its name leads to later.
    const bool identified = copied && calls.fstat(temporary->descriptor, &written) == 0;
    calls.close(temporary->descriptor);
    if (!copied) {
        calls.unlink(temporary->path.c_str());
        return Unexpected(VeltoMacLiveEditSnapshotError::cloneUnavailable(copied.error().errorNumber));
    }
    auto mapped = VeltoMappedDocument::open(temporary->path, INT64_MAX);
    if (!mapped) {
        calls.unlink(temporary->path.c_str());
        return Unexpected(mapped.error());
    }
    // A name that now names another file is not ours to remove.
    const bool mapsTheCopy = identified && (*mapped)->device() == static_cast<uint64_t>(written.st_dev) &&
                             (*mapped)->inode() == static_cast<uint64_t>(written.st_ino);
    if (!mapsTheCopy) return Unexpected(VeltoMacLiveEditSnapshotError::changedDuringSnapshot());
    if (static_cast<uint64_t>((*mapped)->byteCount()) != expectedBytes) {
        calls.unlink(temporary->path.c_str());
        return Unexpected(VeltoMacLiveEditSnapshotError::changedDuringSnapshot());
    }
    // The name can go now: an unlinked file keeps its contents for as long as the mapping holds
    // it.
    calls.unlink(temporary->path.c_str());
    return *mapped;
}

} // namespace velto
