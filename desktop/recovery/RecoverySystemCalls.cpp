/*
 * Passes the journal's own system calls straight to the kernel, with result and errno untouched,
 * and adds an fsync that outlasts signals.
 */
#include "desktop/recovery/RecoverySystemCalls.hpp"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace velto {

int RecoverySystemCalls::lstat(const char* path, struct stat* status) { return ::lstat(path, status); }
int RecoverySystemCalls::mkdir(const char* path, mode_t mode) { return ::mkdir(path, mode); }
int RecoverySystemCalls::flock(int descriptor, int operation) { return ::flock(descriptor, operation); }
int RecoverySystemCalls::ftruncate(int descriptor, off_t length) { return ::ftruncate(descriptor, length); }

int RecoverySystemCalls::fsyncRetrying(int descriptor) {
    int result;
    // Only EINTR repeats the flush; another error returns at once with errno still set.
    do result = fsync(descriptor);
    while (result != 0 && errno == EINTR);
    return result;
}

const std::shared_ptr<RecoverySystemCalls>& RecoverySystemCalls::standard() {
    static const auto calls = std::make_shared<RecoverySystemCalls>();
    return calls;
}

} // namespace velto
