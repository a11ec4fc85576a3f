#include "editor/layout/EditorLayoutReuse.hpp"

#include <algorithm>

#include "markdown/base/SaturatingArithmetic.hpp"

namespace velto {

EditorLayoutReuse::Block* EditorLayoutReuse::take(ByteRange range, const Inputs& inputs) {
    const auto at = std::lower_bound(blocks_.begin(), blocks_.end(), range.lowerBound,
                                     [](const Block& block, uint64_t lower) { return block.range.lowerBound < lower; });
    if (at == blocks_.end() || at->range != range || !(at->inputs == inputs)) return nullptr;
    return &*at;
}

void EditorLayoutReuse::copied(Block& block, int64_t y) {
    copies_.push_back({block.range, block.y, y, block.advance});
    block.y = y;
}

bool EditorLayoutReuse::begin(const Settings& settings, uint64_t generation) {
    const bool same = settings_ && *settings_ == settings && generation_ == generation;
    if (!same) blocks_.clear();
    settings_ = settings;
    generation_ = generation;
    copies_.clear();
    return same;
}

void EditorLayoutReuse::clear() {
    blocks_.clear();
    copies_.clear();
    settings_.reset();
}

void EditorLayoutReuse::forget(ByteRange range) {
    std::erase_if(blocks_, [&](const Block& block) {
        return block.range.lowerBound < range.upperBound && range.lowerBound < block.range.upperBound;
    });
}

void EditorLayoutReuse::apply(const EditShift& shift) {
    generation_ = shift.generation;
    const ByteRange replaced = shift.replacedRange;
    std::erase_if(blocks_, [&](const Block& block) {
        return !(block.range.upperBound < replaced.lowerBound || replaced.upperBound < block.range.lowerBound);
    });
    for (Block& block : blocks_) {
        if (block.range.lowerBound <= replaced.upperBound) continue;
        block.range = {static_cast<uint64_t>(static_cast<int64_t>(block.range.lowerBound) + shift.delta),
                       static_cast<uint64_t>(static_cast<int64_t>(block.range.upperBound) + shift.delta)};
    }
}

EditorDisplayLine EditorLayoutReuse::moved(EditorDisplayLine line, int64_t bytes, int64_t y) {
    const auto move = [&](ByteRange range) {
        return ByteRange{static_cast<uint64_t>(static_cast<int64_t>(range.lowerBound) + bytes),
                         static_cast<uint64_t>(static_cast<int64_t>(range.upperBound) + bytes)};
    };
    line.sourceRange = move(line.sourceRange);
    line.blockRange = move(line.blockRange);
    line.y = saturatingAdd(line.y, y);
    return line;
}

} // namespace velto
