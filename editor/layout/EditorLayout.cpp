/*
 * Turns the parsed spans of a block into break pieces, has them broken into lines against measured
 * widths, and stacks the results as display lines. The pass carries the state these steps share:
 * spans, run table, soft breaks, the lines laid so far and the y at which the next one starts.
 * Pieces must be gathered before breaking, and lines emitted in reading order, since each takes
 * its position from the one before. The sizes that depend on theme and indent are worked out here
 * too, in 16.16 units.
 */
#include "editor/layout/EditorLayout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "editor/layout/EditorLayoutMeasure.hpp"
#include "editor/layout/EditorLayoutPass.hpp"
#include "editor/layout/EditorLineBreaking.hpp"
#include "markdown/base/SaturatingArithmetic.hpp"

namespace velto {
namespace {

// A double rounded by the caller, held to the 64-bit range (NaN gives 0).
int64_t saturatedInt64(double value) {
    // NaN compares false with everything, so it would pass both limits below and reach the cast,
    // which is undefined for it.
    if (std::isnan(value)) return 0;
    // As a double this literal is 2^63, one past the largest int64_t, so `>=` stops the first
    // value the cast could not hold.
    if (value >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

} // namespace

int64_t advancedY(int64_t y, int64_t delta) { return saturatingAdd(y, delta); }

EditorLayout::EditorLayout(const EditorTextMeasuring& measurer, int32_t width, StyleMetricsID metrics,
                           int32_t indentWidth, VeltoRhythm rhythm, EditorLayoutOverflowPolicy overflowPolicy,
                           TableMeasurement& tables, EditorHeightEstimate& heights)
    : measurer(&measurer), width(width), metrics(std::move(metrics)), heights(&heights), tableColumns(&tables),
      indentWidth(indentWidth), rhythm(std::move(rhythm)), overflowPolicy(overflowPolicy) {
    // The parameter `metrics` has been moved from by now and hides the member, so the member has
    // to be named through `this`.
    this->heights->invalidate(this->metrics, width);
}

int64_t EditorLayout::quotePadding(const StyleMetricsID& metrics, const VeltoRhythm& rhythm) {
    // Quarter points become points, then em and zoom scale them: 1.0 em of 64 quarters is 16
    // points, 24 at 150 percent zoom, and 1572864 in 16.16.
    const double points = rhythm.quotePaddingEm * (static_cast<double>(metrics.bodyPointSizeQuarters()) * 0.25) *
                          static_cast<double>(metrics.zoomPercent()) / 100.0;
    return saturatedInt64(std::round(points * 65536.0));
}

int64_t EditorLayout::headingRuleReserve(const VeltoRhythm& rhythm) {
    // Rounded up, so the reserve is not smaller than the offset plus one point: an offset of 4.0
    // gives 327680.
    return saturatedInt64(std::ceil((rhythm.headingRuleOffset + 1.0) * 65536.0));
}

int32_t EditorLayout::availableWidth(uint16_t depth) const { return availableWidth(width, indentWidth, depth); }

int32_t EditorLayout::availableWidth(int32_t width, int32_t indentWidth, uint16_t depth) {
    // The product is taken in 64 bits and then clamped, so a deep indent cannot wrap. With width
    // 400, indent 30 and depth 12, 40 would be left, and the quarter, 100, wins.
    const int32_t indent = EditorLineBreaking::clampInt32(int64_t{indentWidth} * depth);
    return EditorLineBreaking::clampInt32(std::max(int64_t{width} - indent, int64_t{width / 4}));
}

void EditorLayout::append(Pass& pass, EditorDisplayLine line) const {
    // Any y the caller set is overwritten; the running position alone places a line.
    line.y = pass.y;
    pass.y = advancedY(pass.y, line.height);
    pass.lines.push_back(line);
}

void EditorLayout::emitParagraphLines(Pass& pass, std::span<const EditorLayoutSegment> lines, ByteRange block,
                                      EditorTextStyle style, uint16_t depth, int32_t available, bool centred) const {
    const int32_t lineHeight = measurer->lineHeight(style);
    for (const EditorLayoutSegment& line : lines) emitParagraphLine(pass, line, block, style, depth, available, centred);
    if (pass.lines.empty() || pass.lines.back().blockRange != block) {
        const ByteRange empty = ByteRange::empty(block.lowerBound);
        append(pass, {empty, block, 0, atLeastZero(lineHeight), 0, depth, style, 0});
    }
}

void EditorLayout::emitParagraphLine(Pass& pass, EditorLayoutSegment line, ByteRange block, EditorTextStyle style,
                                     uint16_t depth, int32_t available, bool centred) const {
    const int32_t height = std::max(measurer->lineHeight(style), imageHeight(pass, line.range, style, available));
    append(pass, {line.range, block, 0, height, line.width, depth, style, centred ? centredX(available, line.width) : 0});
}

void EditorLayout::appendBlockPieces(const Pass& pass, std::size_t index, uint16_t baseDepth, EditorTextStyle style,
                                     int32_t available, std::optional<ByteRange> within,
                                     std::vector<Piece>& pieces) const {
    const std::size_t end = pass.descendantsEnd(index);
    std::optional<uint64_t> skipThrough; // the end of an image whose inside is done
    for (std::size_t at = index + 1; at < end; ++at) {
        const SyntaxSpan& span = pass.spans[at];
        // Spans ending within the finished image are passed over; the first one reaching beyond it
        // clears the mark.
        if (skipThrough && span.range.upperBound <= *skipThrough) continue;
        skipThrough.reset();
        // A span straddling `within` is dropped alone: its descendants come later in the loop and
        // are tested themselves.
        if (within && !within->contains(span.range)) continue;
        const MarkdownKindCategory category = span.kind.category();
        if (!span.role && category == MarkdownKindCategory::image) {
            const std::optional<std::string> destination = pass.runs.image(span.range);
            // Without a destination no skip mark is set, so the spans inside are handled as
            // ordinary content.
            if (!destination) continue;
            if (measurer->inlineImageWidth(*destination, style, available, pass.runs.imageHint(span.range))) {
                pieces.push_back(Piece::word(span.range));
            } else {
                // An image with no measured width is laid out as the text inside it, leaving its
                // markup out.
                const std::size_t imageEnd = pass.descendantsEnd(at);
                for (std::size_t inner = at + 1; inner < imageEnd; ++inner) {
                    const SyntaxSpan& text = pass.spans[inner];
                    if (text.role || text.kind.category() != MarkdownKindCategory::text) continue;
                    if (within && !within->contains(text.range)) continue;
                    EditorLineBreaking::appendTextPieces(text.range, pass.source, pieces);
                }
            }
            skipThrough = span.range.upperBound;
            continue;
        }
        // With a base depth of 0, a token at depth 1 is not kept as typed text, while one at depth
        // 2 is when it overlaps the typed range.
        const bool typedMarkup = span.role && int{span.depth} > int{baseDepth} + 1 &&
                                 pass.overlapsInputting(span.range);
        if (category == MarkdownKindCategory::lineBreak && !typedMarkup) {
            if (span.kind.isHardLineBreak()) {
                pieces.push_back(Piece::forcedBreak());
                continue;
            }
            // Finds the first authored offset at or after the break's start, hence the need for
            // ascending order. With offsets 10 and 40, a break at [40, 41) is forced, while one at
            // [20, 21) also finds 40, which lies past its end, and stays an opportunity.
            const auto authored =
                std::lower_bound(pass.softBreaks.begin(), pass.softBreaks.end(), span.range.lowerBound);
            if (authored != pass.softBreaks.end() && *authored < span.range.upperBound) {
                pieces.push_back(Piece::forcedBreak());
            } else {
                pieces.push_back(Piece::opportunity(span.range));
            }
            continue;
        }
        // Taken before anything is added, so the joining step below knows where this span's pieces
        // begin.
        const std::size_t first = pieces.size();
        if (span.role) {
            appendTokenPieces(pass, span, typedMarkup, pieces);
        } else if (category == MarkdownKindCategory::text) {
            EditorLineBreaking::appendTextPieces(span.range, pass.source, pieces);
        }
        EditorLineBreaking::joinTouchingWords(pieces, first);
    }
}

void EditorLayout::appendTokenPieces(const Pass& pass, const SyntaxSpan& span, bool typed,
                                     std::vector<Piece>& pieces) const {
    // The markup of a link or footnote that resolves to nothing reads as
    // written; a label that is the visible text is laid out as that text.
    const bool literal = !pass.runs.visibleReferenceLabelRanges().contains(span.range) &&
                         pass.runs.insideLiteralFallback(span.range);
    // Concealed markup meets neither condition and adds no piece, so it takes up no width in the
    // line.
    if (typed || literal) {
        EditorLineBreaking::appendTextPieces(span.range, pass.source, pieces);
    } else if (EditorInlineRunTable::showsAsText(span) && !span.range.isEmpty()) {
        pieces.push_back(Piece::word(span.range));
    }
}

std::vector<EditorLayoutSegment> EditorLayout::breakParagraph(const Pass& pass, std::span<const Piece> pieces,
                                                              EditorTextStyle style, int32_t available) const {
    const EditorLayoutMeasure measure{*this, style, pass.source, pass.runs, available};
    return EditorLineBreaking::breakLines(
        pieces, available, [&](std::optional<ByteRange> range) { return measure.opportunityWidth(range); },
        [&](ByteRange range) { return measure.wordWidth(range); });
}

int32_t EditorLayout::imageHeight(const Pass& pass, ByteRange line, EditorTextStyle style, int32_t available) const {
    const auto& images = pass.runs.imageRanges();
    int32_t tallest = 0;
    // The search relies on the images being sorted by start.
    auto image = std::partition_point(images.begin(), images.end(), [&](const EditorInlineRunTable::ImageRange& entry) {
        return entry.range.lowerBound < line.lowerBound;
    });
    for (; image != images.end() && image->range.lowerBound <= line.upperBound; ++image) {
        // For a line [100, 180), an image at [120, 150) counts, one at [170, 200) is rejected
        // here, and one starting at 90 was already passed by the search.
        if (image->range.upperBound > line.upperBound) continue;
        if (auto box = measurer->inlineImageBox(image->destination, style, available, image->hint)) {
            tallest = std::max(tallest, box->height);
        }
    }
    return tallest;
}

} // namespace velto
