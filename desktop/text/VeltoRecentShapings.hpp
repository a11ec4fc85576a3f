#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>

#include "desktop/text/VeltoTextLine.hpp"

namespace velto {

// The last few long lines shaped, so that a line shaped next (the same line
// after a keystroke) takes the glyphs its edit left alone from the kept line
// closest to its text.
class VeltoRecentShapings {
public:
    static constexpr std::size_t limit = 4;
    // Shorter lines shape quickly enough on their own.
    static constexpr std::size_t minimumLength = 32;

    // The kept line sharing the most text with `text` at its ends, if any
    // shares at least `minimumLength` units.
    const VeltoTextLine* closest(std::u16string_view text) const;
    void keep(std::shared_ptr<const VeltoTextLine> line);

private:
    std::array<std::shared_ptr<const VeltoTextLine>, limit> lines_;
    std::size_t next_ = 0;
};

} // namespace velto
