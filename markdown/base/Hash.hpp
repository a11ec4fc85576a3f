#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace velto {

// Mixes `value`'s hash into `seed` (boost-style, 64-bit constants).
template <typename T>
inline void hashCombine(std::size_t& seed, const T& value) {
    seed ^= std::hash<T>{}(value) + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2);
}

// Hash of several values in order.
template <typename... Ts>
inline std::size_t hashValues(const Ts&... values) {
    std::size_t seed = 0;
    (hashCombine(seed, values), ...);
    return seed;
}

} // namespace velto
