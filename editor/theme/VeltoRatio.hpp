#pragma once

#include <cstdint>

namespace velto {

// An exact fraction. Equality compares the stored numbers, so 1/2 and 2/4
// differ.
struct VeltoRatio {
    int64_t numerator = 0;
    int64_t denominator = 1;

    constexpr VeltoRatio() = default;
    constexpr VeltoRatio(int64_t numerator, int64_t over) : numerator(numerator), denominator(over) {}

    // value × numerator / denominator in signed 64-bit, truncating toward
    // zero. A zero denominator gives 0 and an overflowing product saturates;
    // neither arises from the built-in themes or from validated themes.
    int64_t scale(int64_t value) const;

    friend constexpr bool operator==(const VeltoRatio&, const VeltoRatio&) = default;
};

} // namespace velto
