#include "desktop/documents/FileMetadataCopy.hpp"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace velto::FileMetadataCopy {

namespace {

constexpr std::string_view userNamespace = "user.";
constexpr const char* accessControlList = "system.posix_acl_access";
// Attributes can change size between the size query and the read.
constexpr int sizeAttempts = 4;

bool nothingToCopy(int error) { return error == ENODATA || error == EOPNOTSUPP; }

// Reads through `call(buffer, size)`, which answers a size or -1, growing the
// buffer while the value grows. Answers 0 or an error number.
template <typename Call>
int readSized(std::vector<char>& buffer, Call&& call) {
    for (int attempt = 0; attempt < sizeAttempts; ++attempt) {
        const ssize_t size = call(nullptr, 0);
        if (size < 0) return errno;
        buffer.resize(static_cast<std::size_t>(size));
        const ssize_t got = call(buffer.data(), buffer.size());
        if (got >= 0) {
            buffer.resize(static_cast<std::size_t>(got));
            return 0;
        }
        if (errno != ERANGE) return errno;
    }
    return ERANGE;
}

int copyAttribute(DocumentFileSystemCalls& calls, int from, int to, const char* name) {
    std::vector<char> value;
    const int failure =
        readSized(value, [&](char* buffer, std::size_t size) { return calls.fgetxattr(from, name, buffer, size); });
    if (failure != 0) return nothingToCopy(failure) ? 0 : failure;
    if (calls.fsetxattr(to, name, value.data(), value.size(), 0) != 0) return errno == EOPNOTSUPP ? 0 : errno;
    return 0;
}

int copyAttributes(DocumentFileSystemCalls& calls, int from, int to) {
    std::vector<char> names;
    int failure =
        readSized(names, [&](char* buffer, std::size_t size) { return calls.flistxattr(from, buffer, size); });
    if (failure != 0 && !nothingToCopy(failure)) return failure;
    for (std::size_t at = 0; failure == 0 && at < names.size();) {
        const char* name = names.data() + at;
        const std::size_t length = ::strnlen(name, names.size() - at);
        if (std::string_view(name, length).starts_with(userNamespace) && at + length < names.size()) {
            if (int copied = copyAttribute(calls, from, to, name); copied != 0) return copied;
        }
        at += length + 1;
    }
    return copyAttribute(calls, from, to, accessControlList);
}

} // namespace

int copy(DocumentFileSystemCalls& calls, int from, int to, const struct stat& toStatus) {
    struct stat fromStatus {};
    if (calls.fstat(from, &fromStatus) != 0) return errno;
    bool ownerKept = true;
    if ((fromStatus.st_uid != toStatus.st_uid || fromStatus.st_gid != toStatus.st_gid) &&
        calls.fchown(to, fromStatus.st_uid, fromStatus.st_gid) != 0) {
        if (errno != EPERM) return errno;
        ownerKept = false;
    }
    if (int failure = copyAttributes(calls, from, to); failure != 0) return failure;
    // An access list or a change of owner may have changed the mode: compare with the current one.
    struct stat current {};
    if (calls.fstat(to, &current) != 0) return errno;
    // Set-user and set-group bits go only with the owner and group they were set for.
    const mode_t mode = fromStatus.st_mode & (ownerKept ? 07777 : 01777);
    if ((current.st_mode & 07777) != mode && calls.fchmod(to, mode) != 0) return errno;
    return 0;
}

} // namespace velto::FileMetadataCopy
