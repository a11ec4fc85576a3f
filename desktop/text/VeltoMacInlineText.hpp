#pragma once

#include <QPointF>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/text/VeltoAttributedLine.hpp"
#include "desktop/text/VeltoInlineMathCache.hpp"
#include "desktop/text/VeltoMacSourceProjection.hpp"
#include "desktop/text/VeltoMacTextMeasurer.hpp"
#include "desktop/text/VeltoTextLine.hpp"
#include "desktop/text/VeltoTextPainter.hpp"
#include "desktop/theme/VeltoColor.hpp"
#include "editor/presentation/EditorDisplayLine.hpp"
#include "editor/presentation/EditorInlineRunTable.hpp"
#include "editor/presentation/SyntaxHighlightColorTable.hpp"
#include "editor/presentation/SyntaxHighlightSourceColorPlan.hpp"
#include "editor/theme/VeltoThemeDefinition.hpp"

namespace velto {

// The text of a display line as drawn: the source bytes that are not
// concealed, styled by the run table, with inline images and the side
// padding of code chips as placeholders, inline math rendered linearly and
// code-block lines coloured by token; the projection of the same walk; and
// the decorations a text line does not draw itself (chip backgrounds, image
// pictures, source-mode colours).
namespace VeltoMacInlineText {

// A line attribute of its own: a name and the field of the run attributes it
// addresses.
template <class Value>
struct AttributeKey {
    std::string_view rawValue;
    Value VeltoTextAttributes::*field;
};

// The image of an inline image placeholder.
inline constexpr AttributeKey<std::shared_ptr<const VeltoImage>> inlineImageKey{"VeltoInlineImage",
                                                                            &VeltoTextAttributes::inlineImage};
// Every character of an inline code chip, its padding included.
inline constexpr AttributeKey<bool> inlineCodeChipKey{"VeltoInlineCodeChip", &VeltoTextAttributes::inlineCodeChip};
// The start offset of the chip's code span, shared by all its pieces.
inline constexpr AttributeKey<std::optional<uint64_t>> inlineCodeGroupKey{"VeltoInlineCodeGroup",
                                                                          &VeltoTextAttributes::inlineCodeGroup};

// What a line is built from.
struct LineArguments {
    const EditorDisplayLine& line;
    std::span<const ByteRange> concealed; // the band's hidden ranges, in any order
    const EditorInlineRunTable& runTable; // empty in source-code mode
    const MarkdownSource& source;
    const VeltoThemeDefinition& theme;
    const VeltoMacTextMeasurer& measurer;
    VeltoColor baseColor;                    // the line's text colour
    const SyntaxHighlightColorTable& codeColors; // may be empty
};

VeltoAttributedLine attributedLine(const LineArguments& arguments);
// The same walk without attributes; its string is the attributed line's.
VeltoMacSourceProjection sourceProjection(const LineArguments& arguments);
// Both from one walk, so they agree even when a picture arrives meanwhile.
struct ProjectedLine {
    VeltoAttributedLine line;
    VeltoMacSourceProjection projection;
};
ProjectedLine projectedLine(const LineArguments& arguments);

// The parts of `range` outside the excluded ranges, in order.
std::vector<ByteRange> uncoveredRanges(ByteRange range, std::span<const ByteRange> excluding);
// The text the bytes show in a line: each CR, LF and CR LF one space,
// ill-formed UTF-8 as U+FFFD.
std::string displayText(ByteRange range, const MarkdownSource& source);
VeltoTextAttributes runAttributes(EditorInlineRunStyle style, EditorTextStyle lineStyle,
                                  const VeltoThemeDefinition& theme, const VeltoMacTextMeasurer& measurer,
                                  const VeltoColor& baseColor);
// One padding placeholder of a code chip.
VeltoAttributedLine codeChipSpacer(const VeltoFont& font, uint64_t group, double width);
// A formula rendered linearly with raised and lowered scripts; nothing when
// it does not parse or uses a construct other than rows, symbols, text,
// superscripts, single-symbol subscripts and spaces. Parses through the
// cache when one is given.
std::optional<VeltoAttributedLine> inlineMath(std::string_view text, const VeltoTextAttributes& attributes,
                                              const VeltoFont& font, VeltoInlineMathCache* cache = nullptr);
// The plain text a range shows (substitutions, line ends kept), for
// accessibility.
std::string renderedText(ByteRange range, std::span<const ByteRange> excluding, const EditorInlineRunTable& runTable,
                         const MarkdownSource& source);
// From the first unconcealed byte of a link to the end of its last
// unconcealed stretch; `concealed` sorted and merged.
std::optional<ByteRange> visibleExtent(ByteRange link, std::span<const ByteRange> concealed);

// Decorations, on a painter whose origin is the line's baseline start (y
// grows downwards); `origin` is a further offset.
// Chip backgrounds, before the line's glyphs.
void drawCodeChipBackgrounds(const VeltoTextLine& line, VeltoTextPainter& painter, const VeltoThemeDefinition& theme,
                             bool monochrome, QPointF origin);
// Image pictures, after them.
void drawInlineImages(const VeltoTextLine& line, VeltoTextPainter& painter, QPointF origin);
// Source-mode colours, over them: glyphs of the plan's spans drawn again in
// their role's colour.
void drawSourceColors(const VeltoTextLine& line, std::u16string_view string, ByteRange sourceRange,
                      const SyntaxHighlightSourceColorPlan& plan, const VeltoThemeDefinition& theme,
                      VeltoTextPainter& painter, bool fontSmoothing = false);

} // namespace VeltoMacInlineText

} // namespace velto
