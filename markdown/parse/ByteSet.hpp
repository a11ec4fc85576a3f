/*
 * Packs membership of the 256 byte values into four 64-bit words, so sets are built, joined and
 * tested with a few bit operations, at compile time if wanted. Bits 6 and 7 of a byte pick the
 * word and the low six bits the position: 0x7E lands in word 1, bit 62.
 */
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

namespace velto {

// A set of byte values, as a 256-bit mask.
struct ByteSet {
    std::array<uint64_t, 4> words{};

    static constexpr ByteSet all() { return ByteSet{{~0ULL, ~0ULL, ~0ULL, ~0ULL}}; }
    static constexpr ByteSet none() { return ByteSet{}; }
    static constexpr ByteSet of(std::initializer_list<uint8_t> bytes) {
        ByteSet set;
        for (const uint8_t byte : bytes) {
            set.words[byte >> 6] |= uint64_t{1} << (byte & 63);
        }
        return set;
    }
    static constexpr ByteSet range(uint8_t first, uint8_t last) {
        ByteSet set;
        // The counter is wider than a byte so that a `last` of 255 ends the loop instead of
        // wrapping to 0.
        for (unsigned byte = first; byte <= last; ++byte) {
            set.words[byte >> 6] |= uint64_t{1} << (byte & 63);
        }
        return set;
    }

    constexpr bool contains(uint8_t byte) const { return (words[byte >> 6] >> (byte & 63)) & 1; }
    constexpr ByteSet operator|(const ByteSet& other) const {
        return ByteSet{{words[0] | other.words[0], words[1] | other.words[1], words[2] | other.words[2],
                        words[3] | other.words[3]}};
    }

    friend constexpr bool operator==(const ByteSet&, const ByteSet&) = default;
};

} // namespace velto
