#pragma once

#include <optional>

#include <QColor>

#include "editor/theme/VeltoThemeColorToken.hpp"

namespace velto {

// A theme colour exactly as stored: sRGB red, green, blue and alpha as four
// doubles, turned into a QColor only when drawing (QColor keeps 16 bits per
// channel and would round).
using VeltoColor = VeltoThemeColorToken;

namespace VeltoColors {

// The token with its own alpha, or with `alpha` in its place.
constexpr VeltoColor color(const VeltoThemeColorToken& token, std::optional<double> alpha = std::nullopt) {
    return VeltoColor{token.red, token.green, token.blue, alpha.value_or(token.alpha)};
}

// The sRGB QColor for drawing.
QColor qColor(const VeltoColor& color);

} // namespace VeltoColors

} // namespace velto
