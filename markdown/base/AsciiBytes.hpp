#pragma once

#include <cstdint>

namespace velto::AsciiBytes {

// ASCII classes of single bytes, for grammars that name them by byte.
constexpr bool isLetter(uint8_t byte) { return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'); }
constexpr bool isDigit(uint8_t byte) { return byte >= '0' && byte <= '9'; }

} // namespace velto::AsciiBytes
