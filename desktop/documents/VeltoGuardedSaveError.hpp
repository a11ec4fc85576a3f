#pragma once

#include <cstdint>
#include <string>

#include "desktop/documents/VeltoExternalFileChangeError.hpp"

namespace velto {

// What a contents writer reports when it cannot write the new contents; the
// guarded save hands it back unchanged.
struct VeltoSaveContentsError {
    int32_t errorNumber = 0;
    std::string message;

    friend bool operator==(const VeltoSaveContentsError&, const VeltoSaveContentsError&) = default;
};

// Why a guarded save did not replace the target.
struct VeltoGuardedSaveError {
    enum class Kind : uint8_t {
        changed = 0,         // the disk version is not the expected one (change)
        posix = 1,           // a system call failed (errorNumber)
        invalidFileName = 2, // the target is not an absolute path to a nameable file
        contents = 3,        // the contents writer failed (contents)
    };

    Kind kind = Kind::posix;
    VeltoExternalFileChangeError change = VeltoExternalFileChangeError::changedBeforeSave;
    int32_t errorNumber = 0;
    VeltoSaveContentsError contents;

    static VeltoGuardedSaveError changed(VeltoExternalFileChangeError change) { return {Kind::changed, change, 0, {}}; }
    static VeltoGuardedSaveError posixFailure(int32_t errorNumber) {
        return {Kind::posix, VeltoExternalFileChangeError::changedBeforeSave, errorNumber, {}};
    }
    static VeltoGuardedSaveError invalidFileName() {
        return {Kind::invalidFileName, VeltoExternalFileChangeError::changedBeforeSave, 0, {}};
    }
    static VeltoGuardedSaveError contentsFailure(VeltoSaveContentsError contents) {
        return {Kind::contents, VeltoExternalFileChangeError::changedBeforeSave, 0, std::move(contents)};
    }

    // The sentence shown to the user.
    std::string message() const;

    friend bool operator==(const VeltoGuardedSaveError&, const VeltoGuardedSaveError&) = default;
};

} // namespace velto
