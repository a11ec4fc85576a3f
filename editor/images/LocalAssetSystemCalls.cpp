#include "editor/images/LocalAssetSystemCalls.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace velto {

int LocalAssetSystemCalls::open(const char* path, int flags) { return ::open(path, flags); }

int LocalAssetSystemCalls::openat(int folder, const char* path, int flags) { return ::openat(folder, path, flags); }

int LocalAssetSystemCalls::fstat(int descriptor, struct stat* status) { return ::fstat(descriptor, status); }

int LocalAssetSystemCalls::lstat(const char* path, struct stat* status) { return ::lstat(path, status); }

char* LocalAssetSystemCalls::realpath(const char* path) { return ::realpath(path, nullptr); }

ssize_t LocalAssetSystemCalls::read(int descriptor, void* buffer, std::size_t count) {
    return ::read(descriptor, buffer, count);
}

int LocalAssetSystemCalls::close(int descriptor) { return ::close(descriptor); }

const std::shared_ptr<LocalAssetSystemCalls>& LocalAssetSystemCalls::standard() {
    static const std::shared_ptr<LocalAssetSystemCalls> calls = std::make_shared<LocalAssetSystemCalls>();
    return calls;
}

} // namespace velto
