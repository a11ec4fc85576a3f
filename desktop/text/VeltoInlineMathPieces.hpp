#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

} // namespace velto
