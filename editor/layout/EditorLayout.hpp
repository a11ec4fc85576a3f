#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "editor/commands/features/EditorEmptyListPlaceholder.hpp"
#include "editor/layout/EditorLayoutReuse.hpp"
#include "editor/layout/EditorLineBreakUnit.hpp"
#include "editor/presentation/EditorHeightEstimate.hpp"
#include "editor/presentation/EditorInlineRunTable.hpp"
#include "editor/presentation/EditorLayoutOverflowPolicy.hpp"
#include "editor/presentation/EditorLayoutResult.hpp"
#include "editor/presentation/EditorTextMeasuring.hpp"
#include "editor/tables/TableMeasurement.hpp"
#include "editor/theme/StyleMetricsID.hpp"
#include "editor/theme/VeltoRhythm.hpp"
#include "markdown/base/ByteRange.hpp"
#include "markdown/source/MarkdownSource.hpp"
#include "markdown/syntax/SyntaxSpan.hpp"

namespace velto {

// The integer layout engine: lays a parsed band out into display lines,
// table frames, heading rules and list markers in 16.16 fixed point, asking
// the measurer for every width and height. A value made per layout pass; the
// measurer, height estimate and table cache it points at belong to the
// caller and must outlive it. A layout records one sample in the height
// estimate and fills the table cache; nothing else survives a call.
// Geometry beyond 64-bit positions saturates rather than wraps.
class EditorLayout {
public:
    using Piece = EditorLayoutPiece;

    const EditorTextMeasuring* measurer;
    int32_t width;            // the column width
    StyleMetricsID metrics;   // copied into every result
    EditorHeightEstimate* heights;
    TableMeasurement* tableColumns;
    int32_t indentWidth;      // one indent depth
    VeltoRhythm rhythm;
    EditorLayoutOverflowPolicy overflowPolicy;

    // Stores the values and drops the estimate's samples taken with other
    // metrics or another width.
    EditorLayout(const EditorTextMeasuring& measurer, int32_t width, StyleMetricsID metrics, int32_t indentWidth,
                 VeltoRhythm rhythm, EditorLayoutOverflowPolicy overflowPolicy, TableMeasurement& tables,
                 EditorHeightEstimate& heights);

    // The rendered layout of `covered`. Without `runs` the engine builds the
    // band's run table itself (no footnotes, no reference index).
    // `authoredSoftBreakOffsets` must be ascending. With `reuse`, the
    // top-level blocks laid out are recorded there, and the blocks the
    // previous pass recorded that still read the same inputs are copied
    // rather than laid out, and a long paragraph edited since keeps the
    // lines before the edit and those from where the breaks agree again;
    // the result is the same.
    EditorLayoutResult layout(const MarkdownSource& source, std::span<const SyntaxSpan> spans, ByteRange covered,
                              const EditorInlineRunTable* runs = nullptr,
                              std::optional<ByteRange> inputting = std::nullopt,
                              std::optional<EditorEmptyListPlaceholder> emptyListPlaceholder = std::nullopt,
                              std::span<const uint64_t> authoredSoftBreakOffsets = {},
                              EditorLayoutReuse* reuse = nullptr) const;

    // The source as plain monospaced lines, wrapped to the column.
    EditorLayoutResult literalLayout(const MarkdownSource& source, ByteRange covered) const;

    // The padding above and below a block quote.
    static int64_t quotePadding(const StyleMetricsID& metrics, const VeltoRhythm& rhythm);
    // The room kept below a level-1 heading for its rule.
    static int64_t headingRuleReserve(const VeltoRhythm& rhythm);

    // The width left at visual depth `depth`: never under a quarter of the column.
    int32_t availableWidth(uint16_t depth) const;
    static int32_t availableWidth(int32_t width, int32_t indentWidth, uint16_t depth);

    // Source lines cut into pieces no wider than `width` (the column when
    // none), each holding at least one UTF-8 sequence; with
    // `breakAtWhitespace` a cut moves back to just after the last space or tab.
    std::vector<EditorLayoutSegment> codeWrap(ByteRange range, const MarkdownSource& source,
                                              std::optional<int32_t> width, bool breakAtWhitespace) const;

    // The blank lines of [range) as empty ranges at their first bytes; the
    // last, unterminated line only with `includeFinal`. The bytes of
    // `prefixes` (container prefixes such as quote markers, in order) count
    // as blank, and a blank line's range stands after the prefixes it starts
    // with.
    static std::vector<ByteRange> blankLines(ByteRange range, const MarkdownSource& source, bool includeFinal,
                                             std::span<const ByteRange> prefixes = {});

    struct Pass;

private:
    void layoutBlock(Pass& pass, std::size_t index) const;
    void layoutInline(Pass& pass, std::size_t index) const;
    void layoutCallout(Pass& pass, std::size_t index) const;
    void layoutListItem(Pass& pass, std::size_t index) const;
    void layoutFrontMatter(Pass& pass, std::size_t index) const;
    void layoutFootnote(Pass& pass, std::size_t index) const;
    void layoutHtmlBlock(Pass& pass, std::size_t index) const;
    void layoutRegionParagraph(Pass& pass, std::size_t index, bool centred, uint16_t depth) const;
    void layoutFootnoteParagraph(Pass& pass, std::size_t index, std::optional<ByteRange> label,
                                 std::optional<ByteRange> paragraph, std::optional<uint16_t> depth) const;
    void layoutTable(Pass& pass, std::size_t index, uint16_t depth) const;
    void codeBlockLines(Pass& pass, std::size_t index, uint16_t depth) const;
    void plainBodyLines(Pass& pass, ByteRange range, uint16_t depth) const;

    // Pieces of the block at `index` from its descendants (those inside
    // `within` when given), markup deeper than `baseDepth` + 1 that overlaps
    // the range being typed kept as text.
    void appendBlockPieces(const Pass& pass, std::size_t index, uint16_t baseDepth, EditorTextStyle style,
                           int32_t available, std::optional<ByteRange> within, std::vector<Piece>& pieces) const;
    // The pieces of the markup token `span`: its bytes while `typed` or while
    // it shows as written (inside an unresolved construct), one word when it
    // shows as other text, none while it is concealed.
    void appendTokenPieces(const Pass& pass, const SyntaxSpan& span, bool typed, std::vector<Piece>& pieces) const;
    // Broken lines of `pieces` in `style` at `available`, without a splitter.
    std::vector<EditorLayoutSegment> breakParagraph(const Pass& pass, std::span<const Piece> pieces,
                                                    EditorTextStyle style, int32_t available) const;
    // The tallest inline image wholly inside `line`, 0 when none.
    int32_t imageHeight(const Pass& pass, ByteRange line, EditorTextStyle style, int32_t available) const;
    void append(Pass& pass, EditorDisplayLine line) const;
    // Appends the display line of one broken line.
    void emitParagraphLine(Pass& pass, EditorLayoutSegment line, ByteRange block, EditorTextStyle style,
                           uint16_t depth, int32_t available, bool centred) const;
    // The lines of the top-level paragraph at `index`, whose run-table
    // entries are `inputs`, from the lines kept of it: those before the first
    // change and after the lines agree again are copied, the rest broken from
    // `pass.pieces`. False when nothing fitting is kept, with nothing appended.
    bool reflowParagraph(Pass& pass, std::size_t index, const EditorLayoutReuse::Inputs& inputs,
                         EditorTextStyle style, uint16_t depth, int32_t available, bool centred) const;
    // Keeps the lines from `firstLine` on (laid out from `startY`), the
    // pieces and the run-table `inputs` of the top-level paragraph at
    // `index` for the pass after the next edit, when it has enough lines.
    void keepParagraph(Pass& pass, std::size_t index, EditorLayoutReuse::Inputs inputs, std::size_t firstLine,
                       int64_t startY, EditorTextStyle style, uint16_t depth, int32_t available, bool centred) const;
    // One display line per broken line (as tall as its tallest inline image),
    // then an empty line at the block's start when the block has none yet.
    void emitParagraphLines(Pass& pass, std::span<const EditorLayoutSegment> lines, ByteRange block,
                            EditorTextStyle style, uint16_t depth, int32_t available, bool centred) const;
};

} // namespace velto
