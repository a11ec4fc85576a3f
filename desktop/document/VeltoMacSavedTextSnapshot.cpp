#include "desktop/document/VeltoMacSavedTextSnapshot.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "markdown/storage/VeltoPrivateTemporaryFiles.hpp"

namespace velto {

namespace {

constexpr uint64_t sliceBytes = uint64_t{1} << 20;

using Unexpected = std::unexpected<VeltoLiveEditSnapshotFailure>;

} // namespace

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

// Original text is read with positioned reads on the mapped file's
// descriptor, store text through the table's reads of parked runs: neither
// touches the state the owning thread edits.
int VeltoMacSavedTextSnapshot::write(int descriptor, DocumentFileSystemCalls& calls) const {
    std::vector<uint8_t> buffer(static_cast<std::size_t>(std::min(sliceBytes, std::max<uint64_t>(byteCount_, 1))));
    const VeltoMappedDocument& original = *table_->original();
    for (const VeltoPieceRecord& piece : pieces_) {
        for (uint64_t done = 0; done < piece.byteLength;) {
            const uint64_t count = std::min<uint64_t>(sliceBytes, piece.byteLength - done);
            const uint64_t offset = piece.sourceOffset + done;
            std::span<const uint8_t> bytes;
            std::vector<uint8_t> parked;
            if (piece.source == VeltoPieceRecord::original) {
                const std::span<uint8_t> into(buffer.data(), static_cast<std::size_t>(count));
                if (original.read(ByteRange{offset, offset + count}, into) != static_cast<int64_t>(count)) return EIO;
                bytes = into;
            } else {
                auto read = table_->readParkedBytes(ParkedRun{offset, count});
                if (!read || read->size() != count) return EIO;
                parked = std::move(*read);
                bytes = parked;
            }
            if (int failure = calls.writeFully(descriptor, bytes); failure != 0) return failure;
            done += count;
        }
    }
    return original.wasTruncated() ? EIO : 0;
}

std::expected<std::shared_ptr<VeltoMappedDocument>, VeltoLiveEditSnapshotFailure>
VeltoMacSavedTextSnapshot::capture(uint64_t expectedBytes, DocumentFileSystemCalls& calls) const {
    if (byteCount_ != expectedBytes) return Unexpected(VeltoMacLiveEditSnapshotError::changedDuringSnapshot());
    auto temporary = VeltoPrivateTemporaryFiles::createNamed(VeltoPrivateTemporaryFiles::liveBasePrefix, calls);
    if (!temporary) return Unexpected(temporary.error());
    const int failure = write(temporary->descriptor, calls);
    struct stat written {};
    const bool identified = failure == 0 && calls.fstat(temporary->descriptor, &written) == 0;
    calls.close(temporary->descriptor);
    if (failure != 0) {
        calls.unlink(temporary->path.c_str());
        return Unexpected(VeltoMacLiveEditSnapshotError::cloneUnavailable(failure));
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
    calls.unlink(temporary->path.c_str());
    return *mapped;
}

} // namespace velto
