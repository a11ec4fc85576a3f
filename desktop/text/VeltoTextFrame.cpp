/*
 * Breaks text into shaped lines, sums their sizes and paints them. The constructor splits the text
 * at line ends, then either truncates the first paragraph or asks lineEnds for break positions,
 * which are measured on one shaping of the whole paragraph. lineOf then shapes each piece again on
 * its own and takes its metrics from that. Shaped lines give layout units while widths and
 * rectangles are in points, so values are scaled on the way out.
 */
#include "desktop/text/VeltoTextFrame.hpp"

#include <algorithm>

#include "desktop/text/VeltoShapingFaces.hpp"
#include "markdown/base/Unicode.hpp"

namespace velto {
namespace {

constexpr double pointsPerUnit = 1.0 / 65536;
// Keeps a piece that matches the width exactly from breaking over floating-point rounding.
constexpr double widthTolerance = 1e-6;

bool isLineEnd(char16_t unit) { return unit == u'\n' || unit == u'\r' || unit == 0x2028 || unit == 0x2029; }

// The end of [start, end) without the white space that hangs at a break.
std::size_t withoutHangingSpace(std::u16string_view text, std::size_t start, std::size_t end) {
    while (end > start && Unicode::isWhiteSpace(text[end - 1]) && !isLineEnd(text[end - 1])) --end;
    return end;
}

// The paragraphs of a text: [start, end) before each line end, which takes
// one unit, or two for CR LF.
std::vector<std::pair<std::size_t, std::size_t>> paragraphsOf(std::u16string_view text) {
    std::vector<std::pair<std::size_t, std::size_t>> paragraphs;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isLineEnd(text[i])) continue;
        paragraphs.emplace_back(start, i);
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    // The rest is added even when empty, so there is always a first paragraph, and text that ends
    // in a line end gets an empty last line: "a" with CR LF gives [0, 1) and [3, 3).
    paragraphs.emplace_back(start, text.size());
    return paragraphs;
}

// The widths of pieces of one shaped paragraph, in points.
struct PieceMeasure {
    // Held by reference, so the measure must not outlive the shaped paragraph.
    const VeltoTextLine& line;
    double operator()(std::size_t start, std::size_t end) const {
        return static_cast<double>(line.offsetForStringIndex(end) - line.offsetForStringIndex(start)) * pointsPerUnit;
    }
};

// The furthest boundary after `start` whose piece fits, or none.
std::optional<std::size_t> furthestFitting(std::u16string_view text, const std::vector<std::size_t>& boundaries,
                                           std::size_t start, std::size_t limit, double width,
                                           const PieceMeasure& measure) {
    std::optional<std::size_t> best;
    for (std::size_t boundary : boundaries) {
        if (boundary <= start) continue;
        if (boundary > limit) break;
        // Boundaries ascend, so the first piece that is too wide ends the search. White space
        // before the boundary is left out, so the space after a word does not push that word to
        // the next line.
        if (measure(start, withoutHangingSpace(text, start, boundary)) > width + widthTolerance) break;
        best = boundary;
    }
    return best;
}

// The ends of the lines one paragraph breaks into.
std::vector<std::size_t> lineEnds(const VeltoAttributedLine& paragraph, double width, bool byWord) {
    const std::u16string_view text = paragraph.text();
    // Shaped once; each candidate piece is then a difference of two offsets.
    const VeltoTextLine shaped(paragraph);
    const PieceMeasure measure{shaped};
    auto graphemes = Unicode::graphemeBoundariesUtf16(text);
    const auto opportunities = byWord ? Unicode::lineBreakOpportunitiesUtf16(text) : graphemes;
    std::vector<std::size_t> ends;
    std::size_t start = 0;
    while (start < text.size()) {
        std::optional<std::size_t> end = furthestFitting(text, opportunities, start, text.size(), width, measure);
        if (!end) {
            // The first piece alone is too wide: by graphemes, at least one.
            const auto next = std::upper_bound(opportunities.begin(), opportunities.end(), start);
            // The limit is the next opportunity, so the split stays inside the piece that is too
            // wide; its remainder starts the next line, where further words may join it.
            const std::size_t pieceEnd = next == opportunities.end() ? text.size() : *next;
            end = furthestFitting(text, graphemes, start, pieceEnd, width, measure);
            // A width smaller than one grapheme still takes that grapheme, or the loop would not
            // move on.
            if (!end) end = *std::upper_bound(graphemes.begin(), graphemes.end(), start);
        }
        ends.push_back(*end);
        start = *end;
    }
    return ends;
}

VeltoTextFrame::Line lineOf(const VeltoAttributedLine& text, const VeltoTextAttributes& empty, bool usesFontLeading,
                            std::size_t start = 0) {
    VeltoTextFrame::Line line{VeltoTextLine(text), 0, 0, 0, start};
    double ascent = line.line.ascent() * pointsPerUnit;
    double descent = line.line.descent() * pointsPerUnit;
    double leading = line.line.leading() * pointsPerUnit;
    // A line without text has no glyphs to take metrics from, so the font of `empty` gives its
    // height.
    if (text.text().empty()) {
        const auto& metrics =
            VeltoShapingFaces::scaled(VeltoShapingFaces::face(empty.font.face), empty.font.size).metrics;
        ascent = metrics.ascent * pointsPerUnit;
        descent = metrics.descent * pointsPerUnit;
        leading = metrics.leading * pointsPerUnit;
    }
    const std::u16string_view units = text.text();
    // The offset where the trailing white space begins is the width, so a line of spaces alone has
    // width 0.
    line.width = static_cast<double>(line.line.offsetForStringIndex(withoutHangingSpace(units, 0, units.size()))) *
                 pointsPerUnit;
    line.ascent = ascent;
    line.height = ascent + descent + (usesFontLeading ? leading : 0);
    return line;
}

// The first paragraph cut to the longest grapheme prefix that fits with an
// ellipsis, unless it fits whole and is the only one.
VeltoAttributedLine truncated(const VeltoAttributedLine& text, std::size_t paragraphEnd, double width) {
    const VeltoAttributedLine paragraph = text.slice(0, paragraphEnd);
    const VeltoTextLine shaped(paragraph);
    const PieceMeasure measure{shaped};
    const std::u16string_view units = paragraph.text();
    // Further paragraphs count as text cut off, so a first paragraph that fits but is not the only
    // one still gets the ellipsis.
    if (paragraphEnd == text.text().size() &&
        measure(0, withoutHangingSpace(units, 0, units.size())) <= width + widthTolerance) {
        return paragraph;
    }
    const auto graphemes = Unicode::graphemeBoundariesUtf16(units);
    std::size_t kept = 0;
    for (std::size_t boundary : graphemes) {
        // The ellipsis is measured in the attributes it would be drawn with, those of the unit
        // before the boundary, as its width changes with the font. At width 50 with an ellipsis of
        // 10, prefixes up to 40 pass.
        const VeltoTextAttributes attributes = paragraph.attributesAt(boundary == 0 ? 0 : boundary - 1);
        const double ellipsis = naturalSize(VeltoAttributedLine(u"\u2026", attributes)).width();
        if (measure(0, boundary) + ellipsis > width + widthTolerance) break;
        kept = boundary;
    }
    VeltoAttributedLine result = paragraph.slice(0, kept);
    // When not even one grapheme fits, the ellipsis stands alone in the first unit's attributes,
    // whatever its width.
    result.append(std::u16string_view(u"\u2026"), paragraph.attributesAt(kept == 0 ? 0 : kept - 1));
    return result;
}

} // namespace

VeltoTextFrame::VeltoTextFrame(const VeltoAttributedLine& text, double width, bool usesFontLeading)
    : style_(text.paragraphStyle()) {
    width = std::max(width, 1.0);
    const auto paragraphs = paragraphsOf(text.text());
    if (style_.lineBreak == VeltoParagraphStyle::LineBreak::truncatingTail) {
        lines_.push_back(lineOf(truncated(text, paragraphs.front().second, width), text.attributesAt(0),
                                usesFontLeading));
    } else {
        const bool byWord = style_.lineBreak == VeltoParagraphStyle::LineBreak::byWord;
        for (const auto& [start, end] : paragraphs) {
            const VeltoTextAttributes here = text.attributesAt(start);
            if (start == end) {
                // An empty paragraph still takes up a line, with the height of the font at its
                // position.
                lines_.push_back(lineOf(VeltoAttributedLine(), here, usesFontLeading, start));
                continue;
            }
            const VeltoAttributedLine paragraph = text.slice(start, end);
            std::size_t lineStart = 0;
            for (std::size_t lineEnd : lineEnds(paragraph, width, byWord)) {
                // Line ends count from the paragraph, so its start is added to get an offset into
                // the whole text.
                lines_.push_back(lineOf(paragraph.slice(lineStart, lineEnd), here, usesFontLeading, start + lineStart));
                lineStart = lineEnd;
            }
        }
    }
    double height = 0;
    double widest = 0;
    for (const Line& line : lines_) {
        height += line.height;
        widest = std::max(widest, line.width);
    }
    size_ = {widest, height};
}

void VeltoTextFrame::draw(VeltoTextPainter& painter, const QRectF& rect, Fit fit,
                          std::optional<QColor> forcedColor) const {
    if (fit == Fit::clipped) painter.setClipRect(rect);
    double top = rect.top();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        // The first line is drawn even if it is taller than the rectangle; a later one only if its
        // bottom lies inside.
        if (fit == Fit::wholeLines && i > 0 && top + line.height > rect.bottom() + widthTolerance) break;
        const double left = style_.alignment == VeltoParagraphStyle::Alignment::centered
                                ? rect.left() + (rect.width() - line.width) / 2
                                : rect.left();
        line.line.draw(painter, QPointF(left, top + line.ascent), false, forcedColor);
        top += line.height;
    }
    if (fit == Fit::clipped) painter.setClipRect(std::nullopt);
}

void VeltoTextFrame::drawAtPoint(const VeltoAttributedLine& text, VeltoTextPainter& painter, QPointF point,
                                 std::optional<QColor> forcedColor) {
    const VeltoTextLine line(text);
    // The whole text is shaped as one line without breaking; only the ascent, which is in layout
    // units, needs scaling.
    line.draw(painter, QPointF(point.x(), point.y() + line.ascent() * pointsPerUnit), false, forcedColor);
}

} // namespace velto
