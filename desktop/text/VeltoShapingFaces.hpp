#pragma once

#include <QByteArray>

#include <cstdint>
#include <string>

#include "desktop/fonts/VeltoFont.hpp"

struct hb_face_t;
struct hb_font_t;

namespace velto {

// Font metrics at one size, in layout units (65,536 per point), y downwards
// from the baseline for the line positions.
struct VeltoFontMetrics {
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t leading = 0;
    int32_t underlinePosition = 0;
    int32_t underlineThickness = 0;
    int32_t strikeoutPosition = 0;
    int32_t strikeoutThickness = 0;
};

// One face file as HarfBuzz reads it: immutable and shared by the process.
// A file that cannot be read gives HarfBuzz's empty face (no glyphs).
class VeltoShapingFace {
public:
    VeltoFontFace description;
    hb_face_t* face = nullptr;
    hb_font_t* unitFont = nullptr; // at units per em, for coverage
    bool fixedPitch = false;
    QByteArray headTable;
    std::string styleName; // typographic subfamily, else subfamily

    bool hasGlyph(char32_t c) const;
};

// A face at one size: HarfBuzz's OpenType functions at size × 65,536 units
// per em, so advances come out unhinted in layout units. Immutable.
struct VeltoScaledFace {
    const VeltoShapingFace* face = nullptr;
    hb_font_t* font = nullptr;
    double size = 0;
    VeltoFontMetrics metrics;
};

// The process's shaping faces, created on first use under a lock and kept
// for the life of the process.
namespace VeltoShapingFaces {

const VeltoShapingFace& face(const VeltoFontFace& description);
const VeltoScaledFace& scaled(const VeltoShapingFace& face, double size);

} // namespace VeltoShapingFaces

} // namespace velto
