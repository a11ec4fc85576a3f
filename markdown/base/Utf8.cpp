/*
 * Decodes, validates, encodes and measures UTF-8. All judgement of well-formedness sits in decode;
 * the scanning functions skip ASCII themselves, call it for other bytes and advance by the length
 * it returns, so they agree on where sequences begin and end. In the other direction, both append
 * overloads go through encode, which substitutes U+FFFD for what UTF-8 cannot carry.
 */
#include "markdown/base/Utf8.hpp"

#include <cstring>

namespace velto::Utf8 {

DecodedScalar decode(std::span<const uint8_t> bytes, std::size_t offset) {
    const uint8_t lead = bytes[offset];
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    int following = 0;
    // These bounds apply to the second byte only, where some lead bytes allow less than the full
    // continuation range.
    uint8_t lower = 0x80;
    uint8_t upper = 0xBF;
    char32_t scalar = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        following = 1;
        scalar = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        following = 2;
        scalar = lead & 0x0F;
        if (lead == 0xE0) {
            lower = 0xA0; // no overlong forms
        } else if (lead == 0xED) {
            upper = 0x9F; // no surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        following = 3;
        scalar = lead & 0x07;
        if (lead == 0xF0) {
            lower = 0x90;
        } else if (lead == 0xF4) {
            upper = 0x8F; // nothing above U+10FFFF
        }
    } else {
        // Stray continuation bytes, C0, C1 and F5 to FF start no sequence; the defaults report one
        // invalid byte.
        return {};
    }
    uint8_t length = 1;
    for (int index = 0; index < following; ++index) {
        const std::size_t at = offset + length;
        // The offending byte is not counted, so decoding resumes on it: E2 82 41 reports length 2
        // and 41 is read next as a letter. E0 80 reports length 1, and the 80 then becomes an
        // error of its own.
        if (at >= bytes.size() || bytes[at] < lower || bytes[at] > upper) {
            return {replacementCharacter, length, false};
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        scalar = (scalar << 6) | (bytes[at] & 0x3F);
        ++length;
        // Later bytes take the full continuation range again.
        lower = 0x80;
        upper = 0xBF;
    }
    return {scalar, length, true};
}

std::optional<std::size_t> firstInvalidOffset(std::span<const uint8_t> bytes) {
    const std::size_t size = bytes.size();
    const uint8_t* data = bytes.data();
    std::size_t offset = 0;
    while (offset < size) {
        // ASCII runs eight bytes at a time.
        while (offset + 8 <= size) {
            uint64_t word;
            // Copying avoids an unaligned read, since the offset can be anything.
            std::memcpy(&word, data + offset, 8);
            // Tests the high bit of all eight bytes at once, so byte order does not matter.
            if (word & 0x8080808080808080ull) {
                break;
            }
            offset += 8;
        }
        if (offset >= size) {
            break;
        }
        // Reached with fewer than eight bytes left or a non-ASCII byte somewhere in the next
        // eight; single steps lead up to that byte.
        if (data[offset] < 0x80) {
            ++offset;
            continue;
        }
        const DecodedScalar decoded = decode(bytes, offset);
        if (!decoded.isValid) {
            return offset;
        }
        offset += decoded.length;
    }
    return std::nullopt;
}

std::size_t encode(char32_t scalar, uint8_t out[4]) {
    // Must precede the size tests, which would otherwise give a surrogate three bytes and leave
    // too large a value to the four-byte case.
    if (scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) {
        scalar = replacementCharacter;
    }
    if (scalar < 0x80) {
        out[0] = static_cast<uint8_t>(scalar);
        return 1;
    }
    if (scalar < 0x800) {
        out[0] = static_cast<uint8_t>(0xC0 | (scalar >> 6));
        out[1] = static_cast<uint8_t>(0x80 | (scalar & 0x3F));
        return 2;
    }
    if (scalar < 0x10000) {
        out[0] = static_cast<uint8_t>(0xE0 | (scalar >> 12));
        out[1] = static_cast<uint8_t>(0x80 | ((scalar >> 6) & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | (scalar & 0x3F));
        return 3;
    }
    out[0] = static_cast<uint8_t>(0xF0 | (scalar >> 18));
    out[1] = static_cast<uint8_t>(0x80 | ((scalar >> 12) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | ((scalar >> 6) & 0x3F));
    out[3] = static_cast<uint8_t>(0x80 | (scalar & 0x3F));
    return 4;
}

void append(std::string& text, char32_t scalar) {
    uint8_t buffer[4];
    const std::size_t length = encode(scalar, buffer);
    text.append(reinterpret_cast<const char*>(buffer), length);
}

void append(std::vector<uint8_t>& bytes, char32_t scalar) {
    uint8_t buffer[4];
    const std::size_t length = encode(scalar, buffer);
    bytes.insert(bytes.end(), buffer, buffer + length);
}

std::string decodeReplacingInvalid(std::span<const uint8_t> bytes) {
    std::string text;
    // Only a starting size: one invalid byte becomes three bytes of U+FFFD, so the text can
    // outgrow it.
    text.reserve(bytes.size());
    std::size_t offset = 0;
    std::size_t validStart = 0; // start of the pending well-formed run
    while (offset < bytes.size()) {
        if (bytes[offset] < 0x80) {
            ++offset;
            continue;
        }
        const DecodedScalar decoded = decode(bytes, offset);
        if (decoded.isValid) {
            offset += decoded.length;
            continue;
        }
        // Copies the well-formed run before the error in one piece, then restarts the run after
        // the bad bytes. For 41 FF 42 this appends 41 and U+FFFD, leaving 42 for the final append.
        text.append(reinterpret_cast<const char*>(bytes.data()) + validStart, offset - validStart);
        append(text, replacementCharacter);
        offset += decoded.length;
        validStart = offset;
    }
    text.append(reinterpret_cast<const char*>(bytes.data()) + validStart, offset - validStart);
    return text;
}

std::size_t utf16Length(std::span<const uint8_t> bytes) {
    std::size_t units = 0;
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        if (bytes[offset] < 0x80) {
            ++units;
            ++offset;
            continue;
        }
        const DecodedScalar decoded = decode(bytes, offset);
        // An ill-formed subpart decodes to U+FFFD, below 0x10000, and so counts as one unit
        // without a validity check.
        units += decoded.scalar >= 0x10000 ? 2 : 1;
        offset += decoded.length;
    }
    return units;
}

} // namespace velto::Utf8
