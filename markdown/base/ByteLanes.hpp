#pragma once

// Sixteen-lane byte comparisons for the byte searches of the model and the
// literal matcher of the find engine.

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velto::ByteLanes {

// Sixteen byte lanes (a portable vector type) and a comparison result.
typedef uint8_t Lanes __attribute__((vector_size(16)));
typedef int8_t LaneMask __attribute__((vector_size(16)));

inline Lanes load(const uint8_t* data) {
    Lanes lanes;
    std::memcpy(&lanes, data, sizeof lanes);
    return lanes;
}

inline Lanes splat(uint8_t byte) {
    Lanes lanes;
    for (int index = 0; index < 16; ++index) {
        lanes[index] = byte;
    }
    return lanes;
}

// Bit i set when lane i of a comparison result is all ones.
inline uint32_t bits(LaneMask mask) {
#if defined(__SSE2__)
    __m128i vector;
    std::memcpy(&vector, &mask, sizeof vector);
    return static_cast<uint32_t>(_mm_movemask_epi8(vector));
#else
    uint32_t result = 0;
    for (int index = 0; index < 16; ++index) {
        result |= static_cast<uint32_t>(mask[index] != 0) << index;
    }
    return result;
#endif
}

inline LaneMask equal(Lanes left, Lanes right) { return reinterpret_cast<LaneMask>(left == right); }

// Bit i set when lane i of `left` equals (is at least) lane i of `right`.
inline uint32_t equalBits(Lanes left, Lanes right) { return bits(equal(left, right)); }
inline uint32_t atLeastBits(Lanes left, Lanes right) { return bits(reinterpret_cast<LaneMask>(left >= right)); }

// Bit i set when lane i has its high bit set (a non-ASCII byte).
inline uint32_t highBits(Lanes lanes) {
    return bits(reinterpret_cast<LaneMask>(lanes) < LaneMask{});
}

} // namespace velto::ByteLanes
