#include "desktop/text/VeltoRecentShapings.hpp"

namespace velto {

const VeltoTextLine* VeltoRecentShapings::closest(std::u16string_view text) const {
    if (text.size() < minimumLength) return nullptr;
    const VeltoTextLine* best = nullptr;
    std::size_t bestShared = minimumLength - 1;
    for (const auto& line : lines_) {
        if (!line) continue;
        const auto [prefix, suffix] = commonEnds(line->text(), text);
        if (prefix + suffix > bestShared) {
            best = line.get();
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
