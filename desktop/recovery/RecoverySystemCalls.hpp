#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>

#include "desktop/documents/DocumentFileSystemCalls.hpp"

namespace velto {

// The system calls of the recovery journal, behind one seam so tests can
// inject EINTR, short and zero-byte writes, EIO and ENOSPC, count flushes and
// watch each frame's writes. Each call behaves as the Linux call of the same
// name: on failure it answers -1 and sets errno.
class RecoverySystemCalls : public DocumentFileSystemCalls {
public:
    virtual int lstat(const char* path, struct stat* status);
    virtual int mkdir(const char* path, mode_t mode);
    virtual int flock(int descriptor, int operation);
    virtual int ftruncate(int descriptor, off_t length);

    // fsync, retried while interrupted. 0 or -1 with errno.
    int fsyncRetrying(int descriptor);

    // The real calls; shared by every caller that passes no seam of its own.
    static const std::shared_ptr<RecoverySystemCalls>& standard();
};

} // namespace velto
