/*
 * Moves bytes between two descriptors, preferring the kernel's range copy and finishing with a
 * read and write loop once that is refused. Both ways advance the descriptors' own positions,
 * which lets the second take over midway.
 */
#include "desktop/documents/FileCopy.hpp"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace velto::FileCopy {

namespace {

// Largest single transfer; keeps counts inside ssize_t.
constexpr uint64_t maximumTransfer = uint64_t{1} << 30;
constexpr std::size_t bufferBytes = std::size_t{1} << 20;

bool refusesRangeCopy(int error) { return error == EXDEV || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS; }

std::expected<uint64_t, int> copyByReading(DocumentFileSystemCalls& calls, int from, int to, uint64_t remaining) {
    // Sized to the work, up to 1 MiB: 300 remaining bytes get a 300-byte buffer. The lower bound
    // of 1 keeps it from being empty.
    std::vector<uint8_t> buffer(
        static_cast<std::size_t>(std::min<uint64_t>(bufferBytes, std::max<uint64_t>(remaining, 1))));
    uint64_t copied = 0;
    while (remaining > 0) {
        const ssize_t got =
            calls.read(from, buffer.data(), static_cast<std::size_t>(std::min<uint64_t>(buffer.size(), remaining)));
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        if (got == 0) break;
        if (int failure = calls.writeFully(to, {buffer.data(), static_cast<std::size_t>(got)}); failure != 0) {
            return std::unexpected(failure);
        }
        copied += static_cast<uint64_t>(got);
        remaining -= static_cast<uint64_t>(got);
    }
    return copied;
}

} // namespace

std::expected<uint64_t, int> copy(DocumentFileSystemCalls& calls, int from, int to, uint64_t maximumBytes) {
    uint64_t copied = 0;
    while (copied < maximumBytes) {
        const ssize_t moved =
            calls.copy_file_range(from, to, static_cast<std::size_t>(std::min(maximumBytes - copied, maximumTransfer)));
        if (moved < 0) {
            if (errno == EINTR) continue;
            if (!refusesRangeCopy(errno)) return std::unexpected(errno);
            // Only the rest is read: with a maximum of 3 GiB and a refusal after 1 GiB, this
            // copies up to 2 GiB and the counts are added.
            auto rest = copyByReading(calls, from, to, maximumBytes - copied);
            if (!rest) return rest;
            return copied + *rest;
        }
        // The source ended early; this is success with a smaller count, so callers needing an
        // exact length must compare it.
        if (moved == 0) break;
        copied += static_cast<uint64_t>(moved);
    }
    return copied;
}

} // namespace velto::FileCopy
