#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "editor/commands/features/EditorEmptyListPlaceholder.hpp"
#include "editor/presentation/EditorDisplayLine.hpp"
#include "editor/presentation/EditorInlineRunTable.hpp"
#include "editor/presentation/EditorLayoutOverflowPolicy.hpp"
#include "editor/presentation/EditorTextMeasuring.hpp"
#include "editor/theme/StyleMetricsID.hpp"
#include "editor/theme/VeltoRhythm.hpp"
#include "markdown/base/ByteRange.hpp"
#include "markdown/storage/RangeKeyedCache.hpp"
#include "markdown/syntax/SyntaxSpan.hpp"

namespace velto {

// The top-level blocks of the last rendered layout pass, kept so that the
// pass after an edit copies every block the edit left alone instead of
// laying it out again. Offsets follow committed edits like any offset-keyed
// cache; a block an edit touches, or comes within a byte of, is dropped. A
// block is copied only when everything its layout reads compares equal:
// its spans and visual depths, the run table's entries inside it, the
// authored soft breaks, the open HTML regions, and the pass settings.
class EditorLayoutReuse final : public RangeKeyedCache {
public:
    // What a layout pass is measured with; a change drops every block.
    struct Settings {
        const EditorTextMeasuring* measurer = nullptr;
        int32_t width = 0;
        int32_t indentWidth = 0;
        StyleMetricsID metrics;
        VeltoRhythm rhythm;
        EditorLayoutOverflowPolicy overflowPolicy{};

        friend bool operator==(const Settings&, const Settings&) = default;
    };

    // Everything the layout of one top-level block reads besides its bytes,
    // with byte offsets relative to the block's first byte.
    struct Inputs {
        std::vector<SyntaxSpan> spans;
        std::vector<uint16_t> depths;
        std::vector<EditorInlineRunTable::Attribute> attributes;
        std::vector<EditorInlineRunTable::ImageRange> images;
        std::vector<EditorInlineCodePresentation> codes;
        std::vector<std::pair<uint8_t, ByteRange>> marks; // link, footnote and label sets, by set
        std::vector<uint64_t> softBreaks;
        std::vector<bool> regions; // HTML regions open on entry: true when centring

        friend bool operator==(const Inputs&, const Inputs&) = default;
    };

    // One laid-out block, relative to its first byte and to the y it started at.
    struct Block {
        ByteRange range;
        Inputs inputs;
        std::vector<EditorDisplayLine> lines;
        int64_t advance = 0;                   // y after the block less y before it
        std::vector<uint64_t> quotes;          // block quotes still open after it
        std::vector<bool> regions;             // HTML regions open after it
        std::optional<uint64_t> consumedEnd;   // set by the block
        int64_t y = 0;                         // where the pass that kept it placed it
    };
    // A block a pass copied: its range, and the y it stood at in the pass
    // before and stands at now (the layout's own y, before any page scale).
    struct Copy {
        ByteRange range;
        int64_t from = 0;
        int64_t to = 0;
        int64_t advance = 0;
    };

    // A top-level block of a pass: its spans [first, last), and whether it
    // may be copied or recorded at all.
    struct Unit {
        std::size_t first = 0;
        std::size_t last = 0;
        ByteRange range;
        bool usable = true;
    };
    // A run-table entry of a pass, by position: `set` 0 is an attribute, 1
    // an image, 2 an inline code presentation (`index` into their tables),
    // 3 and up a range of the link, footnote and label sets.
    struct Entry {
        ByteRange range;
        uint8_t set = 0;
        uint32_t index = 0;
    };
    // The top-level blocks of one pass and the run table by position.
    struct Plan {
        std::vector<Unit> units;
        std::vector<Entry> entries;
        std::span<const SyntaxSpan> spans;
        std::span<const uint16_t> depths;
        std::span<const uint64_t> softBreaks;
        const EditorInlineRunTable* runs = nullptr;

        // The inputs of `unit` into `inputs` (whose storage is reused), the
        // regions left to the caller.
        void inputsOf(const Unit& unit, Inputs& inputs) const;
    };
    // The plan of a pass over the top-level blocks of `spans` that start in
    // `covered`. `depths` are the visual depths by span index (the span's
    // own depth past their end).
    static Plan plan(std::span<const SyntaxSpan> spans, std::span<const uint16_t> depths,
                     const EditorInlineRunTable& runs, std::span<const uint64_t> softBreaks,
                     std::optional<ByteRange> inputting,
                     const std::optional<EditorEmptyListPlaceholder>& placeholder, ByteRange covered);

    // Set by the owner around the passes that keep and copy blocks.
    bool enabled = false;

    // `range`'s block as laid out before, when kept with equal inputs; the
    // caller may move it out.
    Block* take(ByteRange range, const Inputs& inputs);
    // Starts a pass: drops everything when the settings or generation differ
    // from those the blocks were recorded under; answers whether blocks may
    // be copied.
    bool begin(const Settings& settings, uint64_t generation);
    // Replaces the kept blocks with those of the pass that just ended.
    void finish(std::vector<Block> blocks) { blocks_ = std::move(blocks); }
    void clear();
    // Drops the blocks that hold any byte of `range`: their layout read
    // something that changed outside the text (an image that arrived).
    void forget(ByteRange range);

    void apply(const EditShift& shift) override;

    std::size_t blockCount() const { return blocks_.size(); }
    // Blocks the last pass copied, in byte order.
    std::size_t copiedCount() const { return copies_.size(); }
    const std::vector<Copy>& copies() const { return copies_; }
    // Records that the block just taken stands at `y` in this pass.
    void copied(Block& block, int64_t y);

    // A line moved to `base` and `y`: relative to absolute, or back with negated moves.
    static EditorDisplayLine moved(EditorDisplayLine line, int64_t bytes, int64_t y);
    // `range` less `base`, the caller holding it at or after `base`.
    static ByteRange relative(ByteRange range, uint64_t base) {
        return {range.lowerBound - base, range.upperBound - base};
    }

private:
    std::optional<Settings> settings_;
    uint64_t generation_ = 0;
    std::vector<Copy> copies_;
    std::vector<Block> blocks_; // in byte order
};

} // namespace velto
