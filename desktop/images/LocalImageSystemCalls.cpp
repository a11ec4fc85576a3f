/*
 * Forwards each call to the POSIX function of the same name, so short counts, EINTR and errno
 * reach the caller as the system gave them, with no retry here.
 */
#include "desktop/images/LocalImageSystemCalls.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace velto {

// The leading :: picks the global function; without it the method would call itself.
int LocalImageSystemCalls::open(const char* path, int flags) { return ::open(path, flags); }
int LocalImageSystemCalls::openat(int folder, const char* name, int flags, mode_t mode) {
    return ::openat(folder, name, flags, mode);
}
ssize_t LocalImageSystemCalls::read(int descriptor, void* buffer, std::size_t count) {
    return ::read(descriptor, buffer, count);
}
ssize_t LocalImageSystemCalls::write(int descriptor, const void* buffer, std::size_t count) {
    return ::write(descriptor, buffer, count);
}
int LocalImageSystemCalls::fsync(int descriptor) { return ::fsync(descriptor); }
int LocalImageSystemCalls::fstat(int descriptor, struct stat* status) { return ::fstat(descriptor, status); }
int LocalImageSystemCalls::fstatat(int folder, const char* name, struct stat* status, int flags) {
    return ::fstatat(folder, name, status, flags);
}
int LocalImageSystemCalls::unlinkat(int folder, const char* name, int flags) { return ::unlinkat(folder, name, flags); }
int LocalImageSystemCalls::close(int descriptor) { return ::close(descriptor); }

const std::shared_ptr<LocalImageSystemCalls>& LocalImageSystemCalls::standard() {
    // Made on the first call and shared from then on, which works because the class holds no state
    // of its own.
    static const auto calls = std::make_shared<LocalImageSystemCalls>();
    return calls;
}

} // namespace velto
