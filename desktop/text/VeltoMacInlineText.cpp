/*
 * Works out which bytes of a range are visible, what text they show and how a run of them is
 * styled. Byte ranges are half-open throughout. uncoveredRanges sorts its exclusions itself,
 * whereas visibleExtent relies on the caller having sorted and merged them. Drawn text has its
 * line ends turned into spaces; the text of renderedText keeps them.
 */
#include "desktop/text/VeltoMacInlineText.hpp"

#include <algorithm>

#include "desktop/fonts/VeltoFontResolver.hpp"
#include "markdown/base/Utf8.hpp"

namespace velto::VeltoMacInlineText {

std::vector<ByteRange> uncoveredRanges(ByteRange range, std::span<const ByteRange> excluding) {
    std::vector<ByteRange> kept;
    for (const ByteRange& excluded : excluding) {
        // Exclusions that only touch the range are left out. For 10–30 with 20–25 and 8–12
        // excluded, the result is 12–20 and 25–30.
        if (excluded.upperBound > range.lowerBound && excluded.lowerBound < range.upperBound) kept.push_back(excluded);
    }
    std::stable_sort(kept.begin(), kept.end(), [](ByteRange a, ByteRange b) { return a.lowerBound < b.lowerBound; });
    std::vector<ByteRange> result;
    uint64_t cursor = range.lowerBound;
    for (const ByteRange& excluded : kept) {
        if (cursor < excluded.lowerBound) result.push_back({cursor, excluded.lowerBound});
        // The maximum keeps the cursor from moving back when one exclusion lies inside an earlier
        // one; the minimum keeps it within the range.
        cursor = std::max(cursor, std::min(excluded.upperBound, range.upperBound));
    }
    if (cursor < range.upperBound) result.push_back({cursor, range.upperBound});
    return result;
}

std::string displayText(ByteRange range, const MarkdownSource& source) {
    std::vector<uint8_t> bytes = source.readBytes(range);
    std::size_t out = 0;
    // Compacts in place, since the write index never passes the read index. A CR LF pair cut by
    // the end of the range gives a space in each of the two ranges.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t byte = bytes[i];
        if (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue; // CR LF: the LF gives the space
        bytes[out++] = byte == '\r' || byte == '\n' ? ' ' : byte;
    }
    bytes.resize(out);
    if (Utf8::isValid(bytes)) return std::string(bytes.begin(), bytes.end());
    return Utf8::decodeReplacingInvalid(bytes);
}

VeltoTextAttributes runAttributes(EditorInlineRunStyle style, EditorTextStyle lineStyle,
                                  const VeltoThemeDefinition& theme, const VeltoMacTextMeasurer& measurer,
                                  const VeltoColor& baseColor) {
    using Inline = EditorInlineRunStyle;
    const VeltoRhythm& rhythm = theme.rhythm;
    VeltoTextAttributes attributes;
    // Later styles overwrite earlier ones, so the order matters: code inside a link keeps its chip
    // key but takes the link colour, and a footnote chip replaces a highlight's background.
    attributes.font = measurer.face(lineStyle, style);
    attributes.foreground = VeltoColors::qColor(baseColor);
    if (style.contains(Inline::code)) {
        attributes.foreground = VeltoColors::qColor(theme.inlineCodeText);
        attributes.*inlineCodeChipKey.field = true;
    }
    if (style.contains(Inline::link)) {
        attributes.foreground = VeltoColors::qColor(theme.link);
        attributes.underline = VeltoUnderlineStyle::single;
        attributes.underlineColor = VeltoColors::qColor(VeltoColors::color(theme.link, rhythm.linkUnderlineAlpha));
    }
    if (style.contains(Inline::underline)) attributes.underline = VeltoUnderlineStyle::single;
    if (style.contains(Inline::strikethrough)) attributes.strikethrough = true;
    if (style.contains(Inline::highlight)) {
        attributes.background = VeltoColors::qColor(VeltoColors::color(theme.warmAccent, rhythm.highlightAlpha));
    }
    const double size = attributes.font.size;
    // There is one baseline offset, so the first match wins. Dividing by the scale undoes the
    // script face's reduction, making the offset a share of the full size: a face of 12 at scale
    // 0.75 counts as 16.
    if (style.contains(Inline::footnoteChip)) {
        attributes.baselineOffset = size / rhythm.footnoteChipScale * rhythm.footnoteChipRaise;
        attributes.background = VeltoColors::qColor(theme.codeBackground);
        attributes.foreground = VeltoColors::qColor(style.contains(Inline::link) ? theme.link : theme.mutedText);
    } else if (style.contains(Inline::superscript)) {
        attributes.baselineOffset = size / rhythm.smallScriptScale * rhythm.superscriptRaise;
    } else if (style.contains(Inline::subscripted)) {
        attributes.baselineOffset = -(size / rhythm.smallScriptScale * rhythm.subscriptDrop);
    }
    return attributes;
}

VeltoAttributedLine codeChipSpacer(const VeltoFont& font, uint64_t group, double width) {
    VeltoTextAttributes attributes;
    attributes.font = font;
    attributes.*inlineCodeChipKey.field = true;
    // The group must be the chip's start offset, the value walkLine gives the chip's other pieces,
    // for the spacer to belong to them.
    attributes.*inlineCodeGroupKey.field = group;
    VeltoAttributedLine spacer;
    spacer.appendPlaceholder({0, 0, width}, attributes);
    return spacer;
}

std::string renderedText(ByteRange range, std::span<const ByteRange> excluding, const EditorInlineRunTable& runTable,
                         const MarkdownSource& source) {
    std::string text;
    // Formulas and images come out as the text of their runs, and chip padding adds nothing, so
    // offsets in this string do not match those of the drawn line.
    for (const ByteRange& uncovered : uncoveredRanges(range, excluding)) {
        for (const EditorInlineRun& run : runTable.runs(uncovered, source)) {
            if (run.substitution) text += *run.substitution;
            else text += source.readText(run.range);
        }
    }
    return text;
}

std::optional<ByteRange> visibleExtent(ByteRange link, std::span<const ByteRange> concealed) {
    if (link.isEmpty()) return std::nullopt;
    // Binary search for the first concealed range that ends after the link's start; it works only
    // because sorted, merged ranges have rising upper bounds.
    auto at = std::upper_bound(concealed.begin(), concealed.end(), link.lowerBound,
                               [](uint64_t offset, const ByteRange& range) { return offset < range.upperBound; });
    std::optional<uint64_t> start;
    uint64_t end = 0;
    uint64_t cursor = link.lowerBound;
    for (; at != concealed.end() && at->lowerBound < link.upperBound && cursor < link.upperBound; ++at) {
        // A visible gap fixes the start once and moves the end each time, so concealed stretches
        // in the middle stay inside the extent. A link 10–30 with 10–11 and 20–30 concealed gives
        // 11–20.
        if (at->lowerBound > cursor) {
            if (!start) start = cursor;
            end = at->lowerBound;
        }
        cursor = std::max(cursor, std::min(at->upperBound, link.upperBound));
    }
    if (cursor < link.upperBound) {
        if (!start) start = cursor;
        end = link.upperBound;
    }
    // No start was found, which means that the link is concealed from end to end.
    if (!start || *start >= end) return std::nullopt;
    return ByteRange{*start, end};
}

} // namespace velto::VeltoMacInlineText
