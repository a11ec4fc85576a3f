#pragma once

#include <cstdint>
#include <string>

namespace velto {

// Why a theme could not be read or written in its keyed form.
enum class VeltoThemeCodingErrorKind : uint8_t {
    keyNotFound = 0,   // a required key is missing
    valueNotFound = 1, // a required value is null
    typeMismatch = 2,  // a value of the wrong kind
    dataCorrupted = 3, // unreadable data, an unknown raw value or an integer that does not fit
    invalidValue = 4,  // writing: a value with no serialised form (NaN, infinity, invalid UTF-8)
};

struct VeltoThemeCodingError {
    VeltoThemeCodingErrorKind kind = VeltoThemeCodingErrorKind::dataCorrupted;
    // Keys to the fault, joined by "." with list indexes in brackets
    // ("definition.headingTints[2].alpha"); empty for the whole value.
    std::string path;

    // The user-facing sentence.
    std::string message() const;

    friend bool operator==(const VeltoThemeCodingError&, const VeltoThemeCodingError&) = default;
};

} // namespace velto
