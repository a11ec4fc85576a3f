/*
 * Converts text between UTF-8 and UTF-16 and maps offsets and ranges between the two by walking
 * the UTF-8 bytes from the front. The walks step over ASCII directly and pass other bytes to
 * Utf8::decode, advancing by the length it reports. The offset maps count units by the rule
 * fromUtf8 writes them, so their results index the string it builds. The range functions rest on
 * the offset maps and fail when those do.
 */
#include "markdown/base/Utf16.hpp"

namespace velto::Utf16 {

std::u16string fromUtf8(std::span<const uint8_t> bytes) {
    std::u16string units;
    // Enough for any input: a sequence of one to three bytes gives one unit and four bytes give
    // two.
    units.reserve(bytes.size());
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        if (bytes[offset] < 0x80) {
            units.push_back(bytes[offset]);
            ++offset;
            continue;
        }
        const Utf8::DecodedScalar decoded = Utf8::decode(bytes, offset);
        const char32_t scalar = decoded.scalar;
        if (scalar >= 0x10000) {
            // U+1F600 leaves 0xF600 after the subtraction: the top ten bits, 0x3D, give 0xD83D and
            // the low ten, 0x200, give 0xDE00.
            units.push_back(static_cast<char16_t>(0xD800 + ((scalar - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((scalar - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(scalar));
        }
        offset += decoded.length;
    }
    return units;
}

std::string toUtf8(std::u16string_view units) {
    std::string text;
    text.reserve(units.size());
    for (std::size_t index = 0; index < units.size(); ++index) {
        const char16_t unit = units[index];
        char32_t scalar = unit;
        // The bounds test must come before the read of the next unit; a high surrogate at the very
        // end falls through to the replacement.
        if (isHighSurrogate(unit) && index + 1 < units.size() && isLowSurrogate(units[index + 1])) {
            scalar = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (units[index + 1] - 0xDC00);
            ++index;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            scalar = Utf8::replacementCharacter;
        }
        Utf8::append(text, scalar);
    }
    return text;
}

std::optional<uint64_t> utf16Offset(std::span<const uint8_t> bytes, uint64_t byteOffset) {
    if (byteOffset > bytes.size()) {
        return std::nullopt;
    }
    uint64_t units = 0;
    std::size_t offset = 0;
    while (offset < byteOffset) {
        if (bytes[offset] < 0x80) {
            ++units;
            ++offset;
            continue;
        }
        const Utf8::DecodedScalar decoded = Utf8::decode(bytes, offset);
        units += decoded.scalar >= 0x10000 ? 2 : 1;
        offset += decoded.length;
    }
    // A sequence straddling the target carries the walk past it: byte offset 1 in a two-byte
    // sequence ends at 2.
    if (offset != byteOffset) {
        return std::nullopt;
    }
    return units;
}

std::optional<uint64_t> byteOffset(std::span<const uint8_t> bytes, uint64_t utf16Offset) {
    uint64_t units = 0;
    std::size_t offset = 0;
    while (units < utf16Offset && offset < bytes.size()) {
        if (bytes[offset] < 0x80) {
            ++units;
            ++offset;
            continue;
        }
        const Utf8::DecodedScalar decoded = Utf8::decode(bytes, offset);
        units += decoded.scalar >= 0x10000 ? 2 : 1;
        offset += decoded.length;
    }
    // Units fall short when the bytes run out, and overshoot when the target splits a pair.
    if (units != utf16Offset) {
        return std::nullopt;
    }
    return offset;
}

std::optional<Utf16Range> utf16Range(std::span<const uint8_t> bytes, ByteRange range) {
    // Keeps the unsigned subtraction below from wrapping.
    if (range.lowerBound > range.upperBound) {
        return std::nullopt;
    }
    const auto lower = utf16Offset(bytes, range.lowerBound);
    if (!lower) {
        return std::nullopt;
    }
    // Starting at the lower bound is sound because it was just shown to be a sequence boundary,
    // and the result is already the length.
    const auto rest = utf16Offset(bytes.subspan(range.lowerBound), range.upperBound - range.lowerBound);
    if (!rest) {
        return std::nullopt;
    }
    return Utf16Range{*lower, *rest};
}

std::optional<ByteRange> byteRange(std::span<const uint8_t> bytes, Utf16Range range) {
    const auto lower = byteOffset(bytes, range.location);
    if (!lower) {
        return std::nullopt;
    }
    const auto rest = byteOffset(bytes.subspan(*lower), range.length);
    if (!rest) {
        return std::nullopt;
    }
    return ByteRange{*lower, *lower + *rest};
}

} // namespace velto::Utf16
