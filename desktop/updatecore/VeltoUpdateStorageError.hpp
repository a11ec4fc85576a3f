#pragma once

#include <string>
#include <variant>

#include "desktop/updatecore/VeltoUpdateFailure.hpp"
#include "platform/files/PrivateFileError.hpp"

namespace velto {

// The JSON decoder's refusal of a private update file.
struct VeltoUpdateDecodingError {
    std::string reason;
    friend bool operator==(const VeltoUpdateDecodingError&, const VeltoUpdateDecodingError&) = default;
};

// A failure of the private update storage: its own update failure, the
// platform's error of a file step passed on unchanged, or the decoder's error.
struct VeltoUpdateStorageError {
    std::variant<VeltoUpdateFailure, PrivateFileError, VeltoUpdateDecodingError> cause;

    const VeltoUpdateFailure* failure() const { return std::get_if<VeltoUpdateFailure>(&cause); }
    // The sentence to show or store.
    std::string description() const;

    friend bool operator==(const VeltoUpdateStorageError&, const VeltoUpdateStorageError&) = default;
};

} // namespace velto
