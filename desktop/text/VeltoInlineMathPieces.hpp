#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desktop/text/VeltoAttributedLine.hpp"
#include "markdown/math/MathNode.hpp"

namespace velto {

// A formula rendered linearly: strings at the baseline, raised as
// superscripts or lowered as subscripts. Private to the inline text.
struct VeltoInlineMathPiece {
    enum class Place : uint8_t { baseline, raised, lowered };
    std::string text;
    Place place = Place::baseline;

    friend bool operator==(const VeltoInlineMathPiece&, const VeltoInlineMathPiece&) = default;
};

// Nothing when the tree holds a construct that has no linear form.
std::optional<std::vector<VeltoInlineMathPiece>> inlineMathPieces(const MathNode& root);

// The pieces with the run's attributes, scripts in 0.7 × the font's size,
// raised by 0.33 × or lowered by 0.15 × that size.
void appendInlineMath(VeltoAttributedLine& line, const std::vector<VeltoInlineMathPiece>& pieces,
                      const VeltoTextAttributes& attributes, const VeltoFont& font);

} // namespace velto
