#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velto {

enum class VeltoFontSlant : uint8_t { upright = 0, italic = 1, oblique = 2 };

// The weights the platform names (OpenType / CSS scale).
namespace VeltoFontWeight {
inline constexpr int regular = 400;
inline constexpr int medium = 500;
inline constexpr int semibold = 600;
inline constexpr int bold = 700;
} // namespace VeltoFontWeight

// One face of a font file. Collections are used at face index 0 only and
// variable fonts at their default instance.
struct VeltoFontFace {
    std::string file;
    int index = 0;
    std::string postScriptName;
    std::string fullName;
    std::string familyName;
    int weight = VeltoFontWeight::regular;
    VeltoFontSlant slant = VeltoFontSlant::upright;

    friend bool operator==(const VeltoFontFace&, const VeltoFontFace&) = default;
};

// An OpenType feature setting, e.g. {"calt", 0}.
struct VeltoFontFeature {
    std::string tag;
    int value = 0;
    friend bool operator==(const VeltoFontFeature&, const VeltoFontFeature&) = default;
};

// A platform font: a face at a size in points, with feature settings.
// One point is one logical pixel of the painter (screen widgets, thumbnail
// images, and PDF and print painters scaled to points), so a size never goes
// through a DPI-dependent conversion. Compared by value.
struct VeltoFont {
    VeltoFontFace face;
    double size = 0;
    std::vector<VeltoFontFeature> features;

    friend bool operator==(const VeltoFont&, const VeltoFont&) = default;
};

} // namespace velto
