#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "desktop/documents/DocumentFileSystemCalls.hpp"
#include "desktop/documents/VeltoEditRecoveryError.hpp"

namespace velto {

class VeltoMappedDocument;

// The identity of one regular file: the base of every recovery journal, the
// expected state of every guarded save and the key of every live-edit
// baseline. Fields in journal order. Equality compares all seven.
struct VeltoRecoveryBaseIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t byteCount = 0;
    int64_t modificationSeconds = 0;
    int64_t modificationNanoseconds = 0;
    int64_t statusChangeSeconds = 0;
    int64_t statusChangeNanoseconds = 0;

    // The identity a mapped document was opened with; no system call.
    static VeltoRecoveryBaseIdentity fromMapped(const VeltoMappedDocument& mapped);

    // The regular file at `fileSystemPath`, through a descriptor opened for
    // this (a link at the last component fails with ELOOP; a FIFO does not
    // block). io(errno) when the open or fstat fails, invalidBase when the
    // object is not a regular file.
    static std::expected<VeltoRecoveryBaseIdentity, VeltoEditRecoveryError>
    inspect(std::string_view fileSystemPath, DocumentFileSystemCalls& calls = *DocumentFileSystemCalls::standard());
    // The same for `name` inside an open folder.
    static std::expected<VeltoRecoveryBaseIdentity, VeltoEditRecoveryError>
    inspectAt(int folderDescriptor, std::string_view name,
              DocumentFileSystemCalls& calls = *DocumentFileSystemCalls::standard());
    // The identity of an open descriptor, which stays open.
    static std::expected<VeltoRecoveryBaseIdentity, VeltoEditRecoveryError>
    inspect(int fileDescriptor, DocumentFileSystemCalls& calls = *DocumentFileSystemCalls::standard());

    // Device through modification time: the comparison of a journal rebase and
    // of the check after a guarded save's exchange, blind to status changes.
    bool hasSameContentIdentity(const VeltoRecoveryBaseIdentity& other) const {
        return device == other.device && inode == other.inode && byteCount == other.byteCount &&
               modificationSeconds == other.modificationSeconds &&
               modificationNanoseconds == other.modificationNanoseconds;
    }

    friend bool operator==(const VeltoRecoveryBaseIdentity&, const VeltoRecoveryBaseIdentity&) = default;
};

} // namespace velto
