#pragma once

#include <cstdint>
#include <string>

namespace velto {

// Why a path named on the command line, or an open request carrying it, is
// refused. Each case has one sentence, shown to the user unchanged.
struct VeltoCommandLinePathError {
    enum class Case : uint8_t {
        pathTooLong,
        unsupportedExtension,
        directory,
        symbolicLink,
        notRegular,
        unavailable,
        missingParent,
        parentNotDirectory,
        stateChanged,
        tooManyPaths,
        emptyPath,
        malformedRequest,
    };

    Case kind = Case::malformedRequest;
    std::string path;        // every case but the last three
    int32_t errorNumber = 0; // `unavailable` only

    static VeltoCommandLinePathError make(Case kind, std::string path = {}, int32_t errorNumber = 0) {
        return {kind, std::move(path), errorNumber};
    }

    std::string description() const;

    friend bool operator==(const VeltoCommandLinePathError&, const VeltoCommandLinePathError&) = default;
};

} // namespace velto
