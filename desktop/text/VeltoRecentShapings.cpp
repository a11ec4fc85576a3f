/*
 * Matches a new line against a small ring of shaped lines by the combined length of their common
 * prefix and suffix, and overwrites the oldest slot when another long line is kept.
 */
#include "desktop/text/VeltoRecentShapings.hpp"

namespace velto {

namespace {

bool sameFirstFont(const std::vector<VeltoAttributedLine::Run>& a, const std::vector<VeltoAttributedLine::Run>& b) {
    if (a.empty() || b.empty()) return a.empty() == b.empty();
    return a.front().attributes.font == b.front().attributes.font;
}

} // namespace

const VeltoTextLine* VeltoRecentShapings::closest(const VeltoAttributedLine& line) const {
    const std::u16string_view text = line.text();
    if (text.size() < minimumLength) return nullptr;
    const VeltoTextLine* best = nullptr;
    // Starting one below the minimum lets the strict comparison accept exactly `minimumLength`
    // shared units, while a tie stays with the line in the earlier slot.
    std::size_t bestShared = minimumLength - 1;
    for (const auto& kept : lines_) {
        if (!kept || !sameFirstFont(kept->attributeRuns(), line.runs())) continue;
        const auto [prefix, suffix] = commonEnds(kept->text(), text);
        if (prefix + suffix > bestShared) {
            best = kept.get();
            bestShared = prefix + suffix;
        }
    }
    return best;
}

void VeltoRecentShapings::keep(std::shared_ptr<const VeltoTextLine> line) {
    if (line->text().size() < minimumLength) return;
    lines_[next_] = std::move(line);
    next_ = (next_ + 1) % limit;
}

} // namespace velto
