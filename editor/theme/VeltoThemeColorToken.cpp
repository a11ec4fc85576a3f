/*
 * Packs a colour into 24 bits, with red highest and blue lowest.
 */
#include "editor/theme/VeltoThemeColorToken.hpp"

#include <cmath>

namespace velto {

namespace {

uint32_t channel(double component) {
    if (std::isnan(component)) {
        return 0;
    }
    double scaled = std::round(component * 255.0);
    // Clamping precedes the cast, because converting an out-of-range double to uint32_t is
    // undefined.
    if (!(scaled > 0)) {
        return 0;
    }
    if (scaled >= 255) {
        return 255;
    }
    return static_cast<uint32_t>(scaled);
}

} // namespace

uint32_t VeltoThemeColorToken::packedRGB() const {
    return channel(red) << 16 | channel(green) << 8 | channel(blue);
}

} // namespace velto
