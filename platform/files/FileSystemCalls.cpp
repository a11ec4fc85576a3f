/*
 * Forwards each call unchanged, with no retry and no handling of errno. Callers therefore deal
 * with short reads, short writes and EINTR themselves, and must read errno before making another
 * call. A subclass can replace one call and inherit the rest.
 */
#include "platform/files/FileSystemCalls.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>

namespace velto {

// `mode` counts only when `flags` can create a file, and the umask still clears bits from it.
int FileSystemCalls::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t FileSystemCalls::read(int descriptor, void* buffer, std::size_t count) {
    return ::read(descriptor, buffer, count);
}
ssize_t FileSystemCalls::write(int descriptor, const void* buffer, std::size_t count) {
    return ::write(descriptor, buffer, count);
}
int FileSystemCalls::fsync(int descriptor) { return ::fsync(descriptor); }
int FileSystemCalls::close(int descriptor) { return ::close(descriptor); }
int FileSystemCalls::fstat(int descriptor, struct stat* status) { return ::fstat(descriptor, status); }
int FileSystemCalls::lstat(const char* path, struct stat* status) { return ::lstat(path, status); }
int FileSystemCalls::mkdir(const char* path, mode_t mode) { return ::mkdir(path, mode); }
int FileSystemCalls::rename(const char* from, const char* to) { return std::rename(from, to); }
int FileSystemCalls::unlink(const char* path) { return ::unlink(path); }
int FileSystemCalls::flock(int descriptor, int operation) { return ::flock(descriptor, operation); }

const std::shared_ptr<FileSystemCalls>& FileSystemCalls::standard() {
    // Built on first use, which the language makes thread-safe.
    static const std::shared_ptr<FileSystemCalls> calls = std::make_shared<FileSystemCalls>();
    return calls;
}

} // namespace velto
