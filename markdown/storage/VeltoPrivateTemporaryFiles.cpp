/*
 * Creates scratch files through the passed StorageSystemCalls: check the prefix, build a template
 * path, open it, then set its mode and descriptor flags. createUnlinked builds on createNamed and
 * removes the name afterwards. Each failure after the open closes the descriptor and tries to
 * remove the path, so the caller gets either an open file or an error.
 */
#include "markdown/storage/VeltoPrivateTemporaryFiles.hpp"

#include <fcntl.h>
#include <stdlib.h>

#include <cerrno>
#include <vector>

namespace velto::VeltoPrivateTemporaryFiles {

bool isValidPrefix(std::string_view prefix) {
    if (prefix.empty() || prefix.size() > maximumPrefixBytes) return false;
    for (char c : prefix) {
        // Admits no slash or dot, so a prefix cannot lead out of the temporary folder.
        bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!allowed) return false;
    }
    return true;
}

// A TMPDIR of "/var/tmp//" yields "/var/tmp", a lone "/" is kept, and an empty value counts as
// unset.
std::string temporaryFolder() {
    const char* environment = ::getenv("TMPDIR");
    std::string folder = environment != nullptr && environment[0] != '\0' ? environment : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::expected<VeltoPrivateTemporaryFile, VeltoPrivateTemporaryFileError>
createNamed(std::string_view prefix, StorageSystemCalls& calls) {
    if (!isValidPrefix(prefix)) return std::unexpected(VeltoPrivateTemporaryFileError::invalidPrefix());

    std::string path = temporaryFolder();
    if (path != "/") path += '/';
    path.append(prefix);
    path += ".XXXXXX";
    // mkostemp overwrites the X characters in place, so it needs a writable, null-terminated copy.
    std::vector<char> pathTemplate(path.begin(), path.end());
    pathTemplate.push_back('\0');

    // O_CLOEXEC at creation: no window in which a started program could inherit it.
    int descriptor = calls.mkostemp(pathTemplate.data(), O_CLOEXEC);
    if (descriptor < 0) return std::unexpected(VeltoPrivateTemporaryFileError::create(errno));
    path.assign(pathTemplate.data());

    int failure = 0;
    if (calls.fchmod(descriptor, 0600) != 0) {
        failure = errno;
    } else {
        int flags = calls.fcntl(descriptor, F_GETFD, 0);
        if (flags < 0 || calls.fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC) != 0) failure = errno;
    }
    if (failure != 0) {
        // The error number was saved above because these two calls may change errno.
        calls.close(descriptor);
        calls.unlink(path.c_str());
        return std::unexpected(VeltoPrivateTemporaryFileError::configure(failure));
    }
    return VeltoPrivateTemporaryFile{descriptor, std::move(path)};
}

std::expected<int32_t, VeltoPrivateTemporaryFileError>
createUnlinked(std::string_view prefix, StorageSystemCalls& calls) {
    auto file = createNamed(prefix, calls);
    if (!file) return std::unexpected(file.error());
    if (calls.unlink(file->path.c_str()) != 0) {
        int failure = errno;
        calls.close(file->descriptor);
        calls.unlink(file->path.c_str());
        return std::unexpected(VeltoPrivateTemporaryFileError::unlink(failure));
    }
    return file->descriptor;
}

} // namespace velto::VeltoPrivateTemporaryFiles
