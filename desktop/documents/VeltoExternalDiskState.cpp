/*
 * Reduces the result of an identity inspection to one of four disk states and words each as a
 * reason for a status message. Both inspection entry points go through the same classification, so
 * a path and a name in an open folder are judged alike.
 */
#include "desktop/documents/VeltoExternalDiskState.hpp"

#include <cerrno>

namespace velto {

VeltoExternalDiskState
VeltoExternalDiskState::classify(const std::expected<VeltoRecoveryBaseIdentity, VeltoEditRecoveryError>& inspection) {
    if (inspection) return file(*inspection);
    const auto& error = inspection.error();
    if (error.code != VeltoEditRecoveryError::Code::io) return unsafe();
    // ENOTDIR means a parent in the path is not a folder, so no file can exist there either. Other
    // numbers, such as EACCES, leave the question open and are kept.
    if (error.errorNumber == ENOENT || error.errorNumber == ENOTDIR) return missing();
    return unavailable(error.errorNumber);
}

VeltoExternalDiskState VeltoExternalDiskState::inspect(std::string_view fileSystemPath,
                                                       DocumentFileSystemCalls& calls) {
    return classify(VeltoRecoveryBaseIdentity::inspect(fileSystemPath, calls));
}

VeltoExternalDiskState VeltoExternalDiskState::inspectAt(int folderDescriptor, std::string_view name,
                                                         DocumentFileSystemCalls& calls) {
    return classify(VeltoRecoveryBaseIdentity::inspectAt(folderDescriptor, name, calls));
}

std::string VeltoExternalDiskState::changeReason() const {
    switch (kind_) {
    case Kind::file: return "the file has different contents or identity";
    case Kind::unavailable: return "the saved path could not be inspected (POSIX " + std::to_string(errorNumber_) + ")";
    case Kind::missing: return "the file no longer exists at its saved location";
    case Kind::unsafe: return "the saved path no longer names a regular file";
    }
    return {};
}

} // namespace velto
