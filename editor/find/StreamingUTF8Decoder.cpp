/*
 * Decodes through a four-byte pending buffer. ASCII leaves at once, while other bytes wait until
 * they form a well-formed sequence, are cut off by a non-continuation byte, or number four. Ranges
 * are computed as `pendingStart` plus the count, so offsets must be consecutive while bytes are
 * pending.
 */
#include "editor/find/StreamingUTF8Decoder.hpp"

namespace velto {
namespace {

constexpr char32_t replacement = 0xFFFD;

bool isContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The scalar of exactly one well-formed sequence, or -1.
int64_t wellFormedScalar(const std::array<uint8_t, 4>& bytes, uint8_t count) {
    const uint8_t lead = bytes[0];
    uint8_t length = 0;
    char32_t scalar = 0;
    if (lead >= 0xC0 && lead <= 0xDF) {
        length = 2;
        scalar = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        scalar = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
        length = 4;
        scalar = lead & 0x07;
    } else {
        return -1;
    }
    // An incomplete sequence also gives -1, so `feed` reads it as "not yet": 0xE2 0x82 waits, and
    // 0xAC then completes U+20AC.
    if (count != length) {
        return -1;
    }
    for (uint8_t index = 1; index < count; ++index) {
        if (!isContinuation(bytes[index])) {
            return -1;
        }
        scalar = (scalar << 6) | (bytes[index] & 0x3F);
    }
    // Rejects overlong forms: 0xC0 0x80 computes to 0, below the 0x80 that a two-byte sequence
    // must reach. Surrogates and values above U+10FFFF are refused as well.
    const char32_t shortest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (scalar < shortest || (scalar >= 0xD800 && scalar <= 0xDFFF) || scalar > 0x10FFFF) {
        return -1;
    }
    return scalar;
}

void push(StreamingUTF8Decoder::Output& output, char32_t scalar, uint64_t start, uint64_t end) {
    output.triples[output.count++] = {scalar, ByteRange(start, end)};
}

} // namespace

StreamingUTF8Decoder::Output StreamingUTF8Decoder::feed(uint8_t byte, uint64_t offset) {
    Output output;
    if (pendingCount != 0) {
        if (!isContinuation(byte)) {
            // This is how one byte can yield two triples: 0xC3 followed by 'a' gives U+FFFD for
            // the first byte, then 'a' itself.
            push(output, replacement, pendingStart, pendingStart + pendingCount);
            pendingCount = 0;
            // The byte starts afresh below.
        } else {
            pendingBytes[pendingCount++] = byte;
        }
    }
    if (pendingCount == 0) {
        if (byte < 0x80) {
            push(output, byte, offset, offset + 1);
            return output;
        }
        pendingBytes[0] = byte;
        pendingCount = 1;
        pendingStart = offset;
    }
    const int64_t scalar = wellFormedScalar(pendingBytes, pendingCount);
    if (scalar >= 0) {
        push(output, static_cast<char32_t>(scalar), pendingStart, pendingStart + pendingCount);
        pendingCount = 0;
    } else if (pendingCount == 4) {
        // Four bytes that still do not decode, such as 0xF8 0x80 0x80 0x80, become one U+FFFD.
        // Emptying the buffer at four, here or on success, keeps the next write inside the array.
        push(output, replacement, pendingStart, pendingStart + 4);
        pendingCount = 0;
    }
    return output;
}

StreamingUTF8Decoder::Output StreamingUTF8Decoder::flush() {
    Output output;
    if (pendingCount != 0) {
        push(output, replacement, pendingStart, pendingStart + pendingCount);
    }
    reset();
    return output;
}

} // namespace velto
