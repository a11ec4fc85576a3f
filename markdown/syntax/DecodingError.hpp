#pragma once

#include <cstdint>
#include <string_view>

namespace velto {

// Why decoding a keyed (JSON) form failed. No partial value is ever produced.
enum class DecodingError : uint8_t {
    missingKey = 1,   // a required key is absent
    typeMismatch = 2, // a value has the wrong type (text for an integer, a fraction, an object for an array...)
    invalidValue = 3, // a value of the right type that is not allowed (out of range, reversed range, unknown name)
};

// The user-facing sentence of a decoding error.
std::string_view describe(DecodingError error);

} // namespace velto
