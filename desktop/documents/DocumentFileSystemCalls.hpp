#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <memory>

#include "markdown/storage/StorageSystemCalls.hpp"

namespace velto {

// The system calls of file identity, guarded saves and baseline snapshots,
// behind one seam so tests can inject failures (EACCES, EIO, ENOSPC) and act
// as another program between two calls. It extends the storage seam, so the
// same object also drives `VeltoPrivateTemporaryFiles`. Each call behaves as
// the Linux call of the same name: on failure it answers -1 and sets errno.
class DocumentFileSystemCalls : public StorageSystemCalls {
public:
    virtual int open(const char* path, int flags, mode_t mode = 0);
    virtual int openat(int folder, const char* name, int flags, mode_t mode = 0);
    virtual int fstat(int descriptor, struct stat* status);
    virtual int fstatat(int folder, const char* name, struct stat* status, int flags);
    virtual int fsync(int descriptor);
    virtual ssize_t read(int descriptor, void* buffer, std::size_t count);
    virtual int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags);
    virtual int unlinkat(int folder, const char* name, int flags);
    virtual int ioctl(int descriptor, unsigned long request, int argument);
    virtual ssize_t copy_file_range(int from, int to, std::size_t count);
    virtual ssize_t flistxattr(int descriptor, char* names, std::size_t size);
    virtual ssize_t fgetxattr(int descriptor, const char* name, void* value, std::size_t size);
    virtual int fsetxattr(int descriptor, const char* name, const void* value, std::size_t size, int flags);
    virtual int fchown(int descriptor, uid_t owner, gid_t group);
    virtual int futimens(int descriptor, const struct timespec times[2]);

    // The real calls; shared by every caller that passes no seam of its own.
    static const std::shared_ptr<DocumentFileSystemCalls>& standard();
};

} // namespace velto
