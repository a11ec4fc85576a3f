#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include "desktop/text/VeltoAttributedLine.hpp"
#include "desktop/text/VeltoTextLine.hpp"

namespace velto {

// The last few long lines shaped, so that a line shaped next (the same line
// after a keystroke) takes the glyphs its edit left alone from the kept line
// closest to its text.
class VeltoRecentShapings {
public:
    static constexpr std::size_t limit = 4;
    static constexpr std::size_t minimumLength = VeltoTextLine::reusableLength;

    // Of the kept lines starting in the font `line` starts in, the one
    // sharing the most text with it at its ends, if one shares at least
    // `minimumLength` units.
    const VeltoTextLine* closest(const VeltoAttributedLine& line) const;
    void keep(std::shared_ptr<const VeltoTextLine> line);

private:
    std::array<std::shared_ptr<const VeltoTextLine>, limit> lines_;
    std::size_t next_ = 0;
};

} // namespace velto
