#pragma once

#include <optional>
#include <string>

#include "desktop/text/VeltoMacRichBlocks.hpp"

namespace velto {

// Why a formula or diagram shows its source instead of itself.
struct RichBlockFailure {
    std::string message;                  // the first diagnostic's printed form ("KX-SYN-201: ...")
    std::string accessibilityDescription; // what assistive technologies say of the block

    friend bool operator==(const RichBlockFailure&, const RichBlockFailure&) = default;
};

// The failure of a block rendered at `width` with `theme` (the render's own
// arguments): its formula or diagram is typeset or drawn again under the
// screen budget to read the diagnostics. None for a block that rendered, a
// picture, or a failure no diagnostic explains.
std::optional<RichBlockFailure> richBlockFailure(const VeltoMacRichBlocks::Rendered& rendered, double width,
                                                 const VeltoTheme& theme);

} // namespace velto
