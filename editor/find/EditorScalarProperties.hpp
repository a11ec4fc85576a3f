#pragma once

#include <cstdint>

namespace velto {

// Character classes of the search engine, from the Unicode tables.
namespace EditorScalarProperties {

// Bit c of the pair is set for the ASCII word characters c: letters, digits
// and the low line.
inline constexpr uint64_t asciiWordBits[2] = {0x03FF000000000000ULL, 0x07FFFFFE87FFFFFEULL};

// Letters, marks, numbers, connector punctuation beyond ASCII.
bool isNonASCIIWordScalar(char32_t scalar);

// Letters, marks, numbers, connector punctuation (categories L*, M*, N*, Pc)
// and the low line. U+FFFD is none.
inline bool isWordScalar(char32_t scalar) {
    if (scalar < 0x80) {
        return ((asciiWordBits[scalar >> 6] >> (scalar & 63)) & 1) != 0;
    }
    return isNonASCIIWordScalar(scalar);
}
// Numeric type Decimal or category Nd.
bool isDigitScalar(char32_t scalar);
// The White_Space property.
bool isWhiteSpaceScalar(char32_t scalar);

} // namespace EditorScalarProperties
} // namespace velto
