#pragma once

#include <string>

namespace velto {

// Why a formula or diagram shows its source instead of itself: the first
// diagnostic of its render, kept with the render.
struct RichBlockFailure {
    std::string message;                  // the first diagnostic's printed form ("KX-SYN-201: ...")
    std::string accessibilityDescription; // what assistive technologies say of the block

    friend bool operator==(const RichBlockFailure&, const RichBlockFailure&) = default;
};

} // namespace velto
