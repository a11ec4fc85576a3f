#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>

namespace velto {

// The system calls that copying an image beside a document makes, behind
// one seam so tests can inject failures. Each behaves as the POSIX call of
// the same name: -1 and errno on failure.
class LocalImageSystemCalls {
public:
    virtual ~LocalImageSystemCalls() = default;

    virtual int open(const char* path, int flags);
    virtual int openat(int folder, const char* name, int flags, mode_t mode);
    virtual ssize_t read(int descriptor, void* buffer, std::size_t count);
    virtual ssize_t write(int descriptor, const void* buffer, std::size_t count);
    virtual int fsync(int descriptor);
    virtual int fstat(int descriptor, struct stat* status);
    virtual int fstatat(int folder, const char* name, struct stat* status, int flags);
    virtual int unlinkat(int folder, const char* name, int flags);
    virtual int close(int descriptor);

    // The real calls.
    static const std::shared_ptr<LocalImageSystemCalls>& standard();
};

} // namespace velto
