#pragma once

#include <cstdint>
#include <string>

namespace velto {

// Why a private temporary file could not be made.
struct VeltoPrivateTemporaryFileError {
    enum class Code : uint8_t {
        create = 0,        // the unique file could not be created (errorNumber)
        configure = 1,     // owner-only mode or close-on-exec could not be set (errorNumber)
        unlink = 2,        // the name of an unlinked file could not be removed (errorNumber)
        invalidPrefix = 3, // empty, longer than 64 bytes, or outside a-z, 0-9 and "-"
    };

    Code code = Code::create;
    int32_t errorNumber = 0;

    static VeltoPrivateTemporaryFileError create(int32_t errorNumber) { return {Code::create, errorNumber}; }
    static VeltoPrivateTemporaryFileError configure(int32_t errorNumber) { return {Code::configure, errorNumber}; }
    static VeltoPrivateTemporaryFileError unlink(int32_t errorNumber) { return {Code::unlink, errorNumber}; }
    static VeltoPrivateTemporaryFileError invalidPrefix() { return {Code::invalidPrefix, 0}; }

    // The error number of `create`, `configure` and `unlink`; EINVAL (22) for `invalidPrefix`.
    int32_t posixCode() const;

    // The sentence shown to the user.
    std::string message() const;

    friend bool operator==(const VeltoPrivateTemporaryFileError&, const VeltoPrivateTemporaryFileError&) = default;
};

} // namespace velto
