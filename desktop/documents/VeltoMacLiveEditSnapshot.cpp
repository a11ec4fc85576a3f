#include "desktop/documents/VeltoMacLiveEditSnapshot.hpp"

#include <fcntl.h>
#include <linux/fs.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "desktop/documents/FileCopy.hpp"
#include "desktop/documents/VeltoExternalDiskState.hpp"
#include "markdown/storage/VeltoPrivateTemporaryFiles.hpp"

namespace velto::VeltoMacLiveEditSnapshot {

namespace {

using Unexpected = std::unexpected<VeltoLiveEditSnapshotFailure>;

Unexpected changed() { return Unexpected(VeltoMacLiveEditSnapshotError::changedDuringSnapshot()); }

bool refusesClone(int error) { return error == EOPNOTSUPP || error == EINVAL || error == EXDEV; }

// Fills `copy` with the bytes of `source`: a clone where the file system
// shares blocks, else a copy. Answers 0 or the error number.
int fill(DocumentFileSystemCalls& calls, int source, int copy, uint64_t expectedBytes) {
    if (calls.ioctl(copy, FICLONE, source) == 0) return 0;
    if (!refusesClone(errno)) return errno;
    // One byte more than expected shows a file that grew.
    auto copied = FileCopy::copy(calls, source, copy, expectedBytes + 1);
    return copied ? 0 : copied.error();
}

} // namespace

std::expected<std::shared_ptr<VeltoMappedDocument>, VeltoLiveEditSnapshotFailure>
capture(std::string_view fileSystemPath, const VeltoRecoveryBaseIdentity& expecting, DocumentFileSystemCalls& calls) {
    const VeltoExternalDiskState expected = VeltoExternalDiskState::file(expecting);
    if (VeltoExternalDiskState::inspect(fileSystemPath, calls) != expected) return changed();

    auto temporary = VeltoPrivateTemporaryFiles::createNamed(VeltoPrivateTemporaryFiles::liveBasePrefix, calls);
    if (!temporary) return Unexpected(temporary.error());
    auto abandon = [&] {
        if (temporary->descriptor >= 0) calls.close(temporary->descriptor);
        temporary->descriptor = -1;
        calls.unlink(temporary->path.c_str());
    };

    // Non-blocking: a FIFO swapped in after the inspection cannot hang the caller.
    const std::string path(fileSystemPath);
    const int source = calls.open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (source < 0) {
        const int failure = errno;
        abandon();
        return Unexpected(VeltoMacLiveEditSnapshotError::cloneUnavailable(failure));
    }
    auto opened = VeltoRecoveryBaseIdentity::inspect(source, calls);
    const int failure =
        opened && *opened == expecting ? fill(calls, source, temporary->descriptor, expecting.byteCount) : 0;
    calls.close(source);
    if (!opened || *opened != expecting) {
        abandon();
        return changed();
    }
    if (failure != 0) {
        abandon();
        return Unexpected(VeltoMacLiveEditSnapshotError::cloneUnavailable(failure));
    }
    const auto copy = VeltoRecoveryBaseIdentity::inspect(temporary->descriptor, calls);
    calls.close(temporary->descriptor);
    temporary->descriptor = -1;

    auto mapped = VeltoMappedDocument::open(temporary->path, INT64_MAX);
    if (!mapped) {
        abandon();
        return Unexpected(mapped.error());
    }
    // The mapping must be of the copy made above; a name that now names
    // another file is not ours to remove.
    const bool mapsTheCopy = copy && (*mapped)->device() == copy->device && (*mapped)->inode() == copy->inode;
    if (!mapsTheCopy) return changed();
    if (static_cast<uint64_t>((*mapped)->byteCount()) != expecting.byteCount ||
        VeltoExternalDiskState::inspect(fileSystemPath, calls) != expected) {
        abandon();
        return changed();
    }
    calls.unlink(temporary->path.c_str());
    return *mapped;
}

} // namespace velto::VeltoMacLiveEditSnapshot
