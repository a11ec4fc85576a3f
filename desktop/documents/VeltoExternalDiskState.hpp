#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "desktop/documents/VeltoRecoveryBaseIdentity.hpp"

namespace velto {

// What a path names at a moment: a regular file with its identity, nothing
// (`missing`), something that is not an acceptable regular file (`unsafe`),
// or a path whose inspection failed (`unavailable`, with the error number).
// A symbolic link at the path is `unavailable(ELOOP)`: found and refused.
class VeltoExternalDiskState {
public:
    enum class Kind : uint8_t { file = 0, unavailable = 1, missing = 2, unsafe = 3 };

    static VeltoExternalDiskState file(const VeltoRecoveryBaseIdentity& identity) {
        return VeltoExternalDiskState(Kind::file, identity, 0);
    }
    static VeltoExternalDiskState unavailable(int32_t errorNumber) {
        return VeltoExternalDiskState(Kind::unavailable, {}, errorNumber);
    }
    static VeltoExternalDiskState missing() { return VeltoExternalDiskState(Kind::missing, {}, 0); }
    static VeltoExternalDiskState unsafe() { return VeltoExternalDiskState(Kind::unsafe, {}, 0); }

    // Classifies the path; never fails. Any thread.
    static VeltoExternalDiskState inspect(std::string_view fileSystemPath,
                                          DocumentFileSystemCalls& calls = *DocumentFileSystemCalls::standard());
    // The same for `name` inside an open folder.
    static VeltoExternalDiskState inspectAt(int folderDescriptor, std::string_view name,
                                            DocumentFileSystemCalls& calls = *DocumentFileSystemCalls::standard());
    // The state an identity inspection's result stands for.
    static VeltoExternalDiskState
    classify(const std::expected<VeltoRecoveryBaseIdentity, VeltoEditRecoveryError>& inspection);

    Kind kind() const { return kind_; }
    // Meaningful for `file` only.
    const VeltoRecoveryBaseIdentity& identity() const { return identity_; }
    // Meaningful for `unavailable` only.
    int32_t errorNumber() const { return errorNumber_; }

    // Only `file` and `missing` may be authorised for replacement by a save.
    bool isReplaceable() const { return kind_ == Kind::file || kind_ == Kind::missing; }
    // Why the disk version differs from the expected one, for a status message.
    std::string changeReason() const;

    // Same case, equal identity (all seven fields) or equal error number.
    friend bool operator==(const VeltoExternalDiskState&, const VeltoExternalDiskState&) = default;

private:
    VeltoExternalDiskState(Kind kind, const VeltoRecoveryBaseIdentity& identity, int32_t errorNumber)
        : kind_(kind), identity_(identity), errorNumber_(errorNumber) {}

    Kind kind_;
    VeltoRecoveryBaseIdentity identity_;
    int32_t errorNumber_;
};

} // namespace velto
