#pragma once

#include <cstdint>

namespace velto {

// One colour: sRGB red, green and blue and an alpha, each nominally 0 to 1.
// Nothing is clamped on construction; ranges are checked only where a theme
// enters from outside.
struct VeltoThemeColorToken {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    // From a packed 0xRRGGBB colour; bits above the low 24 are ignored and
    // alpha is stored as given.
    static constexpr VeltoThemeColorToken fromRGB(uint32_t rgb, double alpha = 1.0) {
        return {static_cast<double>((rgb >> 16) & 0xFF) / 255.0,
                static_cast<double>((rgb >> 8) & 0xFF) / 255.0,
                static_cast<double>(rgb & 0xFF) / 255.0, alpha};
    }

    // The packed 0xRRGGBB colour, each channel rounded half away from zero and
    // clamped to 0...255 (not a number gives 0). Alpha is not part of it.
    uint32_t packedRGB() const;

    friend constexpr bool operator==(const VeltoThemeColorToken&, const VeltoThemeColorToken&) = default;
};

} // namespace velto
