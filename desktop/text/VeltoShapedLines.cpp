/*
 * Looks a line up by a hash of its text and runs, confirms the match by shape, and otherwise
 * shapes it with the help of the closest recent line and keeps the result.
 */
#include "desktop/text/VeltoShapedLines.hpp"

#include <functional>
#include <string_view>

#include "markdown/base/Hash.hpp"

namespace velto {

namespace {

// Colours are left out so that a recoloured line still finds its glyphs; lines that collide are
// told apart by `shapesLike`.
std::size_t keyOf(const VeltoAttributedLine& line) {
    std::size_t seed = std::hash<std::u16string_view>{}(line.text());
    for (const VeltoAttributedLine::Run& run : line.runs()) {
        hashCombine(seed, run.start);
        hashCombine(seed, run.length);
        hashCombine(seed, run.attributes.font.size);
    }
    return seed;
}

} // namespace

std::shared_ptr<const VeltoTextLine> VeltoShapedLines::line(const VeltoAttributedLine& attributed) {
    const std::size_t key = keyOf(attributed);
    const auto [first, last] = lines_.equal_range(key);
    for (auto kept = first; kept != last; ++kept) {
        if (!kept->second->shapesLike(attributed)) continue;
        // Colours, decorations and chip groups (source offsets) change
        // without changing the glyphs.
        if (kept->second->attributeRuns() != attributed.runs())
            kept->second = std::make_shared<const VeltoTextLine>(kept->second->restyled(attributed));
        return kept->second;
    }
    // `closest` returns a raw pointer, so it is used before `keep`, which may release that line.
    auto shaped = std::make_shared<const VeltoTextLine>(attributed, recent_.closest(attributed));
    ++shapings_;
    recent_.keep(shaped);
    if (lines_.size() >= limit) lines_.clear();
    lines_.emplace(key, shaped);
    return shaped;
}

} // namespace velto
