/*
 * Scales an integer by the stored fraction and clamps the result to the signed 64-bit range.
 */
#include "editor/theme/VeltoRatio.hpp"

#include <limits>

namespace velto {

int64_t VeltoRatio::scale(int64_t value) const {
    if (denominator == 0) {
        return 0;
    }
    // In 128 bits the product is exact; only the quotient is clamped.
    __int128 product = static_cast<__int128>(value) * numerator;
    __int128 quotient = product / denominator;
    if (quotient > std::numeric_limits<int64_t>::max()) {
        return std::numeric_limits<int64_t>::max();
    }
    if (quotient < std::numeric_limits<int64_t>::min()) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(quotient);
}

} // namespace velto
