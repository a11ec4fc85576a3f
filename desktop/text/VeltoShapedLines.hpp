#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>

#include "desktop/text/VeltoAttributedLine.hpp"
#include "desktop/text/VeltoRecentShapings.hpp"
#include "desktop/text/VeltoTextLine.hpp"

namespace velto {

// Shaped lines kept by their text and attribute runs, so that a line drawn
// again is shaped once; a line whose runs differ only in what does not
// shape (colours, decorations, chip groups) takes the kept glyphs. A shaped
// line depends on nothing else; the owner drops the lines with its faces (a
// theme or zoom change makes a new owner). Past `limit` lines every line is
// dropped. A line not kept is shaped from the recent line closest to it
// where one is close. One thread at a time.
class VeltoShapedLines {
public:
    static constexpr std::size_t limit = 512;

    // The shaped line of `attributed`, shaped now unless kept.
    std::shared_ptr<const VeltoTextLine> line(const VeltoAttributedLine& attributed);

    std::size_t countForTesting() const { return lines_.size(); }
    std::size_t shapingsForTesting() const { return shapings_; }

private:
    std::unordered_multimap<std::size_t, std::shared_ptr<const VeltoTextLine>> lines_;
    VeltoRecentShapings recent_;
    std::size_t shapings_ = 0;
};

} // namespace velto
