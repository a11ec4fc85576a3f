#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

// UTF-8 helpers over raw bytes. Ill-formed input is decoded with one U+FFFD
// per maximal subpart (the longest prefix of a well-formed sequence, or one
// byte when no well-formed sequence starts there).
namespace Utf8 {

inline constexpr char32_t replacementCharacter = 0xFFFD;

inline std::span<const uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}
inline std::string_view textOf(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

constexpr bool isContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Length of the scalar a lead byte starts, for text known to be well-formed
// (below 80: 1, below E0: 2, below F0: 3, else 4).
constexpr uint8_t sequenceLength(uint8_t leadByte) {
    return leadByte < 0x80 ? 1 : leadByte < 0xE0 ? 2 : leadByte < 0xF0 ? 3 : 4;
}

// UTF-16 units of the scalar a lead byte starts, in well-formed text.
constexpr uint8_t utf16Units(uint8_t leadByte) { return leadByte >= 0xF0 ? 2 : 1; }

struct DecodedScalar {
    char32_t scalar = replacementCharacter; // U+FFFD when ill-formed
    uint8_t length = 1;                     // bytes consumed, at least 1
    bool isValid = false;

    friend constexpr bool operator==(DecodedScalar, DecodedScalar) = default;
};

// Decodes the scalar at `offset` (< bytes.size()).
DecodedScalar decode(std::span<const uint8_t> bytes, std::size_t offset);

// Offset of the first byte of the first ill-formed sequence, or nothing.
std::optional<std::size_t> firstInvalidOffset(std::span<const uint8_t> bytes);
inline bool isValid(std::span<const uint8_t> bytes) { return !firstInvalidOffset(bytes).has_value(); }
inline bool isValid(std::string_view text) { return isValid(bytesOf(text)); }

// Encodes a scalar (surrogates and values above U+10FFFF become U+FFFD) into
// `out`, answering the number of bytes written (1 to 4).
std::size_t encode(char32_t scalar, uint8_t out[4]);
void append(std::string& text, char32_t scalar);
void append(std::vector<uint8_t>& bytes, char32_t scalar);

// Well-formed UTF-8 text of `bytes`, every maximal subpart replaced by U+FFFD.
std::string decodeReplacingInvalid(std::span<const uint8_t> bytes);

// UTF-16 units of `bytes` decoded with replacement (one unit per U+FFFD).
std::size_t utf16Length(std::span<const uint8_t> bytes);
inline std::size_t utf16Length(std::string_view text) { return utf16Length(bytesOf(text)); }

} // namespace Utf8
} // namespace velto
