/*
 * Forwards each virtual call straight to the Linux call of the same name, leaving the result and
 * errno untouched for the caller to read. Nothing is retried or translated here, so handling
 * EINTR, short transfers and refusals is up to callers. The one shared instance at the end serves
 * code that supplies no substitute.
 */
#include "desktop/documents/DocumentFileSystemCalls.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace velto {

// The mode matters only when the flags create a file; otherwise the kernel ignores it.
int DocumentFileSystemCalls::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

int DocumentFileSystemCalls::openat(int folder, const char* name, int flags, mode_t mode) {
    return ::openat(folder, name, flags, mode);
}

int DocumentFileSystemCalls::fstat(int descriptor, struct stat* status) { return ::fstat(descriptor, status); }

int DocumentFileSystemCalls::fstatat(int folder, const char* name, struct stat* status, int flags) {
    return ::fstatat(folder, name, status, flags);
}

int DocumentFileSystemCalls::fsync(int descriptor) { return ::fsync(descriptor); }

ssize_t DocumentFileSystemCalls::read(int descriptor, void* buffer, std::size_t count) {
    return ::read(descriptor, buffer, count);
}

int DocumentFileSystemCalls::renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                                       unsigned int flags) {
    return ::renameat2(fromFolder, from, toFolder, to, flags);
}

int DocumentFileSystemCalls::unlinkat(int folder, const char* name, int flags) {
    return ::unlinkat(folder, name, flags);
}

// The fixed int argument limits this to requests that take an integer, not a pointer to a
// structure.
int DocumentFileSystemCalls::ioctl(int descriptor, unsigned long request, int argument) {
    return ::ioctl(descriptor, request, argument);
}

// Null offsets make the kernel use and advance both descriptors' own positions, so a caller can
// continue with plain reads and writes where this stopped.
ssize_t DocumentFileSystemCalls::copy_file_range(int from, int to, std::size_t count) {
    return ::copy_file_range(from, nullptr, to, nullptr, count, 0);
}

// A size of 0 asks only for the space needed; a buffer that is too small fails with ERANGE.
ssize_t DocumentFileSystemCalls::flistxattr(int descriptor, char* names, std::size_t size) {
    return ::flistxattr(descriptor, names, size);
}

ssize_t DocumentFileSystemCalls::fgetxattr(int descriptor, const char* name, void* value, std::size_t size) {
    return ::fgetxattr(descriptor, name, value, size);
}

int DocumentFileSystemCalls::fsetxattr(int descriptor, const char* name, const void* value, std::size_t size,
                                       int flags) {
    return ::fsetxattr(descriptor, name, value, size, flags);
}

int DocumentFileSystemCalls::fchown(int descriptor, uid_t owner, gid_t group) {
    return ::fchown(descriptor, owner, group);
}

int DocumentFileSystemCalls::futimens(int descriptor, const struct timespec times[2]) {
    return ::futimens(descriptor, times);
}

const std::shared_ptr<DocumentFileSystemCalls>& DocumentFileSystemCalls::standard() {
    // Built on first use, and the language makes that initialization happen once even when threads
    // race.
    static const std::shared_ptr<DocumentFileSystemCalls> calls = std::make_shared<DocumentFileSystemCalls>();
    return calls;
}

} // namespace velto
