/*
 * Stores laid-out blocks and long paragraphs between passes and moves them along with edits. A
 * pass calls begin, takes blocks and looks up paragraphs, then hands its blocks to finish; apply
 * shifts or drops entries for each edit in between. Both vectors stay sorted by lower bound, which
 * the binary searches depend on. Each paragraph's `seen` flag ties a pass together: finish drops
 * those left unmarked.
 */
#include "editor/layout/EditorLayoutReuse.hpp"

#include <algorithm>

#include "markdown/base/SaturatingArithmetic.hpp"

namespace velto {

// The pointer leads into blocks_ and lasts until that vector next changes. A range that matches
// with different inputs counts as a miss.
EditorLayoutReuse::Block* EditorLayoutReuse::take(ByteRange range, const Inputs& inputs) {
    const auto at = std::lower_bound(blocks_.begin(), blocks_.end(), range.lowerBound,
                                     [](const Block& block, uint64_t lower) { return block.range.lowerBound < lower; });
    if (at == blocks_.end() || at->range != range || !(at->inputs == inputs)) return nullptr;
    return &*at;
}

void EditorLayoutReuse::copied(Block& block, int64_t y) {
    // The old y has to be recorded before the next line overwrites it.
    copies_.push_back({block.range, block.y, y, block.advance});
    block.y = y;
}

namespace {

template <typename Kept>
auto keptAt(std::vector<Kept>& kept, uint64_t lower) {
    return std::lower_bound(kept.begin(), kept.end(), lower,
                            [](const Kept& entry, uint64_t at) { return entry.range.lowerBound < at; });
}

} // namespace

// The range must match at both ends. The pointer does not outlast a later keepParagraph, whose
// insertion may move the entries.
EditorLayoutReuse::Paragraph* EditorLayoutReuse::paragraph(ByteRange range) {
    const auto at = keptAt(paragraphs_, range.lowerBound);
    return at != paragraphs_.end() && at->range == range ? &*at : nullptr;
}

void EditorLayoutReuse::keepParagraph(Paragraph paragraph) {
    paragraph.seen = true;
    const auto at = keptAt(paragraphs_, paragraph.range.lowerBound);
    // An equal start is enough to replace, even with a different end, so two entries cannot share
    // a lower bound.
    if (at != paragraphs_.end() && at->range.lowerBound == paragraph.range.lowerBound) {
        *at = std::move(paragraph);
    } else {
        paragraphs_.insert(at, std::move(paragraph));
    }
}

// Needed when a paragraph's block is copied rather than laid out: without the mark, finish would
// drop its lines.
void EditorLayoutReuse::sawParagraph(ByteRange range) {
    if (Paragraph* kept = paragraph(range)) kept->seen = true;
}

void EditorLayoutReuse::finish(std::vector<Block> blocks) {
    blocks_ = std::move(blocks);
    // Paragraphs the pass neither laid out nor copied are out of the band.
    std::erase_if(paragraphs_, [](const Paragraph& paragraph) { return !paragraph.seen; });
    for (Paragraph& paragraph : paragraphs_) paragraph.seen = false;
}

bool EditorLayoutReuse::begin(const Settings& settings, uint64_t generation) {
    // apply takes over the generation of each edit, so blocks survive an edit that went through
    // it, while any other change of generation empties the store.
    const bool same = settings_ && *settings_ == settings && generation_ == generation;
    if (!same) {
        blocks_.clear();
        paragraphs_.clear();
    }
    // Clears marks left by a pass that did not reach finish.
    for (Paragraph& paragraph : paragraphs_) paragraph.seen = false;
    settings_ = settings;
    generation_ = generation;
    copies_.clear();
    return same;
}

void EditorLayoutReuse::clear() {
    blocks_.clear();
    paragraphs_.clear();
    copies_.clear();
    // Without settings the next begin answers false, whatever the generation.
    settings_.reset();
}

// Ranges that merely touch do not overlap: forgetting 10..20 leaves an entry at 20..30.
void EditorLayoutReuse::forget(ByteRange range) {
    const auto overlaps = [&](const auto& kept) {
        return kept.range.lowerBound < range.upperBound && range.lowerBound < kept.range.upperBound;
    };
    std::erase_if(blocks_, overlaps);
    std::erase_if(paragraphs_, overlaps);
}

void EditorLayoutReuse::apply(const EditShift& shift) {
    generation_ = shift.generation;
    const ByteRange replaced = shift.replacedRange;
    // Touching is enough to drop a block. An insertion at 50 drops 40..50 and 50..80, but keeps
    // 0..49 and moves 51..80.
    std::erase_if(blocks_, [&](const Block& block) {
        return !(block.range.upperBound < replaced.lowerBound || replaced.upperBound < block.range.lowerBound);
    });
    for (Block& block : blocks_) {
        // The blocks left lie wholly on one side of the edit, so the lower bound alone tells which
        // ones move.
        if (block.range.lowerBound <= replaced.upperBound) continue;
        block.range = {static_cast<uint64_t>(static_cast<int64_t>(block.range.lowerBound) + shift.delta),
                       static_cast<uint64_t>(static_cast<int64_t>(block.range.upperBound) + shift.delta)};
    }
    // A paragraph an edit lies inside (its ends included) keeps its lines and
    // notes the bytes written; one the edit runs out of is dropped.
    const auto moved = [&](uint64_t offset) { return static_cast<uint64_t>(static_cast<int64_t>(offset) + shift.delta); };
    std::erase_if(paragraphs_, [&](Paragraph& paragraph) {
        const ByteRange range = paragraph.range;
        if (replaced.upperBound < range.lowerBound) {
            paragraph.range = {moved(range.lowerBound), moved(range.upperBound)};
            return false;
        }
        if (range.upperBound < replaced.lowerBound) return false;
        if (replaced.lowerBound < range.lowerBound || range.upperBound < replaced.upperBound) return true;
        // For a paragraph 100..200, replacing 150..152 with five bytes gives `changed` 50..55,
        // delta 3 and the range 100..203. Inserting one byte at 160 then widens this to 50..61
        // with delta 4.
        const uint64_t from = replaced.lowerBound - range.lowerBound;
        const uint64_t to = replaced.upperBound - range.lowerBound;
        const ByteRange before = paragraph.changed.value_or(ByteRange{from, to});
        // The joined end is moved by the shift even when it comes from an older edit, since the
        // new edit lies at or before it.
        paragraph.changed = ByteRange{std::min(before.lowerBound, from), moved(std::max(before.upperBound, to))};
        paragraph.delta += shift.delta;
        paragraph.range.upperBound = moved(range.upperBound);
        return false;
    });
}

// Both ranges shift by the same distance, so a caller whose block has changed length must set
// blockRange itself, as reflowParagraph does.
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
