#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>

namespace velto {

// The system calls that reading local assets makes, behind one seam so tests
// can inject failures (EACCES, EPERM, a file that grows). Each call behaves as
// the POSIX call of the same name: on failure it answers -1 (a null pointer
// for `realpath`) and sets errno.
class LocalAssetSystemCalls {
public:
    virtual ~LocalAssetSystemCalls() = default;

    virtual int open(const char* path, int flags);
    virtual int openat(int folder, const char* path, int flags);
    virtual int fstat(int descriptor, struct stat* status);
    virtual int lstat(const char* path, struct stat* status);
    // The resolved path in memory from malloc, which the caller frees.
    virtual char* realpath(const char* path);
    virtual ssize_t read(int descriptor, void* buffer, std::size_t count);
    virtual int close(int descriptor);

    // The real calls; shared by every caller that passes no seam of its own.
    static const std::shared_ptr<LocalAssetSystemCalls>& standard();
};

} // namespace velto
