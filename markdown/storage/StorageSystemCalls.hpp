#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace velto {

// The system calls that storage makes, behind one seam so tests can inject
// failures (ENOSPC, EIO, short transfers, EINTR). Each virtual call behaves as
// the POSIX call of the same name: on failure it answers -1 (MAP_FAILED for
// `mapAnonymous`) and sets errno. The non-virtual helpers loop over short
// transfers and interrupted calls and answer 0 or an error number.
class StorageSystemCalls {
public:
    virtual ~StorageSystemCalls() = default;

    virtual ssize_t pread(int descriptor, void* buffer, std::size_t count, off_t offset);
    virtual ssize_t pwrite(int descriptor, const void* buffer, std::size_t count, off_t offset);
    virtual ssize_t write(int descriptor, const void* buffer, std::size_t count);
    virtual int mkostemp(char* pathTemplate, int flags);
    virtual int fchmod(int descriptor, mode_t mode);
    virtual int fcntl(int descriptor, int command, int argument);
    virtual int unlink(const char* path);
    virtual int close(int descriptor);
    virtual int fsync(int descriptor);
    // A private, anonymous, read-write mapping of `length` bytes (zero-filled).
    virtual void* mapAnonymous(std::size_t length);
    virtual int unmap(void* address, std::size_t length);

    // Reads exactly `buffer.size()` bytes at `offset`. End of file before
    // that gives EIO.
    int readFullyAt(int descriptor, std::span<uint8_t> buffer, uint64_t offset);
    // Writes all of `bytes` at `offset`. A write of 0 bytes gives EIO.
    int writeFullyAt(int descriptor, std::span<const uint8_t> bytes, uint64_t offset);
    // Writes all of `bytes` at the descriptor's position. A write of 0 bytes gives EIO.
    int writeFully(int descriptor, std::span<const uint8_t> bytes);

    // The real calls; shared by every caller that passes no seam of its own.
    static const std::shared_ptr<StorageSystemCalls>& standard();
};

} // namespace velto
