#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "markdown/base/ByteRange.hpp"
#include "markdown/base/Utf16Range.hpp"
#include "markdown/base/Utf8.hpp"

namespace velto {

// Conversions between UTF-8 bytes and UTF-16 code units, and between offsets
// in the two. UTF-8 input is decoded with replacement (Utf8::decode), so each
// ill-formed maximal subpart counts as one unit; unpaired surrogates in UTF-16
// input become U+FFFD.
namespace Utf16 {

constexpr bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

std::u16string fromUtf8(std::span<const uint8_t> bytes);
inline std::u16string fromUtf8(std::string_view text) { return fromUtf8(Utf8::bytesOf(text)); }
std::string toUtf8(std::u16string_view units);

// UTF-16 offset of a UTF-8 byte offset; nothing past the end or inside a
// sequence (a scalar or an ill-formed subpart).
std::optional<uint64_t> utf16Offset(std::span<const uint8_t> bytes, uint64_t byteOffset);
inline std::optional<uint64_t> utf16Offset(std::string_view text, uint64_t byteOffset) {
    return utf16Offset(Utf8::bytesOf(text), byteOffset);
}

// UTF-8 byte offset of a UTF-16 offset; nothing past the end or between the
// two halves of a surrogate pair.
std::optional<uint64_t> byteOffset(std::span<const uint8_t> bytes, uint64_t utf16Offset);
inline std::optional<uint64_t> byteOffset(std::string_view text, uint64_t utf16Offset) {
    return byteOffset(Utf8::bytesOf(text), utf16Offset);
}

// Both ends mapped; nothing when either end does not map.
std::optional<Utf16Range> utf16Range(std::span<const uint8_t> bytes, ByteRange range);
std::optional<ByteRange> byteRange(std::span<const uint8_t> bytes, Utf16Range range);

} // namespace Utf16
} // namespace velto
