/*
 * Reads the identity of a regular file from fstat, or copies it from a mapped document. The path
 * and folder routes only open a descriptor; both then pass through inspectOpened to the descriptor
 * overload, so the test for a regular file is the same whichever route is taken.
 */
#include "desktop/documents/VeltoRecoveryBaseIdentity.hpp"

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "markdown/source/VeltoMappedDocument.hpp"

namespace velto {

namespace {

constexpr int inspectionFlags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;

// Takes over the descriptor and closes it whether the inspection succeeds or fails.
std::expected<VeltoRecoveryBaseIdentity, VeltoEditRecoveryError> inspectOpened(int descriptor,
                                                                               DocumentFileSystemCalls& calls) {
    // errno is still that of the open made in the caller's argument; no other call may come
    // between.
    if (descriptor < 0) return std::unexpected(VeltoEditRecoveryError::io(errno));
    auto identity = VeltoRecoveryBaseIdentity::inspect(descriptor, calls);
    calls.close(descriptor);
    return identity;
}

// c_str() would end at the NUL, and another file than the named one would be inspected.
bool hasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

} // namespace

VeltoRecoveryBaseIdentity VeltoRecoveryBaseIdentity::fromMapped(const VeltoMappedDocument& mapped) {
    // Positional, in the order of the struct's fields: neighbours share a type, so a swapped pair
    // would compile and only show as identities that never match.
    return {mapped.device(),
            mapped.inode(),
            static_cast<uint64_t>(mapped.byteCount()),
            mapped.modificationSeconds(),
            mapped.modificationNanoseconds(),
            mapped.statusChangeSeconds(),
            mapped.statusChangeNanoseconds()};
}

std::expected<VeltoRecoveryBaseIdentity, VeltoEditRecoveryError>
VeltoRecoveryBaseIdentity::inspect(std::string_view fileSystemPath, DocumentFileSystemCalls& calls) {
    if (hasNul(fileSystemPath)) return std::unexpected(VeltoEditRecoveryError::io(EINVAL));
    const std::string path(fileSystemPath);
    return inspectOpened(calls.open(path.c_str(), inspectionFlags), calls);
}

std::expected<VeltoRecoveryBaseIdentity, VeltoEditRecoveryError>
VeltoRecoveryBaseIdentity::inspectAt(int folderDescriptor, std::string_view name, DocumentFileSystemCalls& calls) {
    if (hasNul(name)) return std::unexpected(VeltoEditRecoveryError::io(EINVAL));
    const std::string component(name);
    return inspectOpened(calls.openat(folderDescriptor, component.c_str(), inspectionFlags), calls);
}

std::expected<VeltoRecoveryBaseIdentity, VeltoEditRecoveryError>
VeltoRecoveryBaseIdentity::inspect(int fileDescriptor, DocumentFileSystemCalls& calls) {
    struct stat status {};
    if (calls.fstat(fileDescriptor, &status) != 0) return std::unexpected(VeltoEditRecoveryError::io(errno));
    // Comes before the casts: a negative size would turn into a huge unsigned byte count.
    if (!S_ISREG(status.st_mode) || status.st_size < 0) return std::unexpected(VeltoEditRecoveryError::invalidBase());
    return VeltoRecoveryBaseIdentity{
        static_cast<uint64_t>(status.st_dev),         static_cast<uint64_t>(status.st_ino),
        static_cast<uint64_t>(status.st_size),        static_cast<int64_t>(status.st_mtim.tv_sec),
        static_cast<int64_t>(status.st_mtim.tv_nsec), static_cast<int64_t>(status.st_ctim.tv_sec),
        static_cast<int64_t>(status.st_ctim.tv_nsec)};
}

} // namespace velto
