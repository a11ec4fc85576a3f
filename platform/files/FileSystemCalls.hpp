#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>

namespace velto {

// The system calls that private files make, behind one seam so tests can
// inject failures and swap files between calls. Each call behaves as the
// POSIX call of the same name: on failure it answers -1 and sets errno.
class FileSystemCalls {
public:
    virtual ~FileSystemCalls() = default;

    virtual int open(const char* path, int flags, mode_t mode = 0);
    virtual ssize_t read(int descriptor, void* buffer, std::size_t count);
    virtual ssize_t write(int descriptor, const void* buffer, std::size_t count);
    virtual int fsync(int descriptor);
    virtual int close(int descriptor);
    virtual int fstat(int descriptor, struct stat* status);
    virtual int lstat(const char* path, struct stat* status);
    virtual int mkdir(const char* path, mode_t mode);
    virtual int rename(const char* from, const char* to);
    virtual int unlink(const char* path);
    virtual int flock(int descriptor, int operation);

    // The real calls; shared by every caller that passes no seam of its own.
    static const std::shared_ptr<FileSystemCalls>& standard();
};

} // namespace velto
