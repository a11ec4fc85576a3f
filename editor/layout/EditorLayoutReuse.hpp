#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "editor/commands/features/EditorEmptyListPlaceholder.hpp"
#include "editor/layout/EditorLineBreakUnit.hpp"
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
// Long top-level paragraphs are also kept line by line, so that the one an
// edit lies inside is broken again only around the edit.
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

    // A long top-level paragraph as last laid out, kept so that the pass
    // after an edit inside it lays out only the lines around the edit. Its
    // range follows edits; `changed` holds the bytes the edits since wrote
    // (relative to the paragraph's first byte, in today's offsets), and
    // `delta` the bytes they added. Outside `changed` the bytes are those the
    // pieces and lines were made from: before it at the same offsets, after
    // it `delta` bytes further on.
    struct Paragraph {
        ByteRange range;
        std::vector<EditorLayoutPiece> pieces; // as built, at `piecesBase`
        uint64_t piecesBase = 0;               // the paragraph's first byte when they were built
        Inputs inputs;                         // run-table entries only, relative
        std::vector<EditorDisplayLine> lines;  // relative to the first byte and the y the paragraph began at
        EditorTextStyle style = EditorTextStyle::body;
        uint16_t depth = 0;
        int32_t available = 0;
        bool centred = false;
        std::optional<ByteRange> changed;
        int64_t delta = 0;
        bool seen = false; // laid out or copied in the pass under way
    };
    // A paragraph needs at least this many lines to be kept: shorter ones
    // cost little to break again.
    static constexpr std::size_t keptParagraphLines = 8;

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
    // Off, an edited long paragraph is broken whole again (to compare).
    bool keepsParagraphs = true;

    // `range`'s block as laid out before, when kept with equal inputs; the
    // caller may move it out.
    Block* take(ByteRange range, const Inputs& inputs);
    // Starts a pass: drops everything when the settings or generation differ
    // from those the blocks were recorded under; answers whether blocks may
    // be copied.
    bool begin(const Settings& settings, uint64_t generation);
    // Replaces the kept blocks with those of the pass that just ended.
    void finish(std::vector<Block> blocks);
    void clear();
    // Drops the blocks that hold any byte of `range`: their layout read
    // something that changed outside the text (an image that arrived).
    void forget(ByteRange range);

    // The paragraph kept at `range`, when its bytes still follow its edits.
    Paragraph* paragraph(ByteRange range);
    // Keeps `paragraph` for the pass after the next edit, replacing one kept
    // at the same range.
    void keepParagraph(Paragraph paragraph);
    // Marks the paragraph at `range` as still shown, when one is kept.
    void sawParagraph(ByteRange range);
    std::size_t paragraphCount() const { return paragraphs_.size(); }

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
    std::vector<Paragraph> paragraphs_; // in byte order
};

} // namespace velto
