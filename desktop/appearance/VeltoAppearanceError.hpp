#pragma once

#include <cstdint>
#include <string>

namespace velto {

// Failures of the appearance selection's storage and shared file, with the
// codes callers and logs have always seen.
struct VeltoAppearanceError {
    enum class Code : int32_t {
        fileReadCorruptFile = 259,
        fileReadTooLarge = 263,
        fileWriteOutOfSpace = 640,
        propertyListReadCorrupt = 3840,
        posix = 1,     // a system call failed; see errorNumber
        encoding = 2,  // the value has no property-list form
    };
    // Why a customer theme was refused when stored (the codes above stay).
    enum class Reason : uint8_t { none, failedValidation, tooLarge };

    Code code = Code::fileReadCorruptFile;
    int errorNumber = 0;
    Reason reason = Reason::none;
    // The step of a write that failed ("publish appearance"); a posix error
    // with a step reads "Could not <step>."
    std::string step;

    std::string message() const;

    friend bool operator==(const VeltoAppearanceError&, const VeltoAppearanceError&) = default;
};

} // namespace velto
