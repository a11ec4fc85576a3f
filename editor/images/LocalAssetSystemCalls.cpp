#include "editor/images/LocalAssetSystemCalls.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velto {

int LocalAssetSystemCalls::open(const char* path, int flags) { return ::open(path, flags); }

int LocalAssetSystemCalls::openat(int folder, const char* path, int flags) { return ::openat(folder, path, flags); }

int LocalAssetSystemCalls::fstat(int descriptor, struct stat* status) { return ::fstat(descriptor, status); }

int LocalAssetSystemCalls::lstat(const char* path, struct stat* status) { return ::lstat(path, status); }

char* LocalAssetSystemCalls::realpath(const char* path) {
    // The kernel names an opened path at once, where the C library's realpath
    // reads every component as a possible link; the library's answer stands
    // in wherever /proc cannot name the descriptor.
    const int descriptor = ::open(path, O_PATH | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    char link[sizeof "/proc/self/fd/" + 16];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    char resolved[PATH_MAX];
    const ssize_t length = ::readlink(link, resolved, sizeof resolved);
    ::close(descriptor);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof resolved) || resolved[0] != '/')
        return ::realpath(path, nullptr);
    return ::strndup(resolved, static_cast<std::size_t>(length));
}

ssize_t LocalAssetSystemCalls::read(int descriptor, void* buffer, std::size_t count) {
    return ::read(descriptor, buffer, count);
}

int LocalAssetSystemCalls::close(int descriptor) { return ::close(descriptor); }

const std::shared_ptr<LocalAssetSystemCalls>& LocalAssetSystemCalls::standard() {
    static const std::shared_ptr<LocalAssetSystemCalls> calls = std::make_shared<LocalAssetSystemCalls>();
    return calls;
}

} // namespace velto
