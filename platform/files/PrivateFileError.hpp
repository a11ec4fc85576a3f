#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velto {

// The step of a private write or read that failed. Write steps carry the
// system's error number; the read refusals (not a regular file, linked, not
// owned, too large) carry none.
enum class PrivateFileStep : uint8_t {
    createDirectory,
    beginWriting,
    write,
    synchronize,
    close,
    publish,
    openDirectory,
    synchronizeDirectory,
    open,
    inspect,
    read,
    notRegularFile,
    linked,
    notOwned,
    tooLarge,
};

struct PrivateFileError {
    PrivateFileStep step = PrivateFileStep::write;
    int errorNumber = 0; // errno at the failing call; 0 for a refusal

    // The step's name as callers quote it ("begin writing", "publish"...).
    static std::string_view stepName(PrivateFileStep step);
    // The user-facing sentence, e.g. "The file could not be written (publish, POSIX 28)."
    std::string message() const;

    friend bool operator==(const PrivateFileError&, const PrivateFileError&) = default;
};

} // namespace velto
