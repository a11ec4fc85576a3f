/*
 * Paints one display line at a time and answers where a source range stands on it. drawDisplayLine
 * lays highlight fills first, then either draws a form that replaces the text (HTML label, rule,
 * callout title, rich block) and returns, or draws the shaped text and the spelling and grammar
 * waves over it. textProjection pairs the attributed text with a map from source bytes to rendered
 * offsets, and horizontalExtent uses that pair to turn a byte range into a rectangle. Drawing and
 * measuring both build their text from lineArguments, which keeps fills and waves aligned with the
 * glyphs.
 */
#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>

#include "desktop/canvas/CanvasRichBlocks.hpp"
#include "desktop/text/VeltoMacChrome.hpp"
#include "desktop/text/VeltoMacInlineText.hpp"
#include "editor/commands/features/HtmlBlockPresentation.hpp"

namespace velto {

// Display lines: highlight fills, special forms, text and waves.

namespace {

// Ranges are half-open: 3 to 7 and 7 to 9 do not overlap. An empty range overlaps only when it
// lies strictly inside the other, so a caret at 5 overlaps 3 to 7 and one at 3 does not.
bool overlaps(ByteRange a, ByteRange b) { return a.lowerBound < b.upperBound && b.lowerBound < a.upperBound; }

// The spans starting at `start`, in their order: a slice of spans ordered by
// start, else all of them.
std::span<const SyntaxSpan> spansStartingAt(std::span<const SyntaxSpan> spans, bool inStartOrder, uint64_t start) {
    // Without the order a binary search would miss spans, so the caller gets everything and still
    // has to compare ranges itself, as lineSpan does.
    if (!inStartOrder) return spans;
    const auto first = std::partition_point(spans.begin(), spans.end(),
                                            [&](const SyntaxSpan& span) { return span.range.lowerBound < start; });
    // For starts 0, 4, 4, 9 and a start of 4, the first search stops at index 1 and this one at
    // index 3, giving the two middle spans.
    const auto last = std::partition_point(first, spans.end(),
                                           [&](const SyntaxSpan& span) { return span.range.lowerBound == start; });
    return {first, last};
}

// The first span of a category that stands for the whole block of a line.
const SyntaxSpan* lineSpan(std::span<const SyntaxSpan> spans, const EditorDisplayLine& line,
                           MarkdownKindCategory category) {
    // Spans carrying a role are skipped, and the range must equal the block's exactly, so a span
    // covering only part of the block does not match. The returned pointer refers into the given
    // spans and lasts only as long as they do.
    for (const SyntaxSpan& span : spans)
        if (!span.role && span.range == line.blockRange && span.kind.category() == category) return &span;
    return nullptr;
}

// The run holding a UTF-16 index of an attributed line.
const VeltoAttributedLine::Run* runAt(const VeltoAttributedLine& line, std::size_t index) {
    // Each run ends before its start plus length, so an index equal to the text's length finds no
    // run; waveOf clamps its index for that reason.
    for (const auto& run : line.runs())
        if (index >= run.start && index < run.start + run.length) return &run;
    return nullptr;
}

// Layout values are fixed point with 65536 units to the point: 98304 units are 1.5 points.
double points(int64_t units) { return static_cast<double>(units) / 65536.0; }

// What a line is built from; the source-code mode styles no runs and colours no code.
VeltoMacInlineText::LineArguments lineArguments(VeltoMacCanvasView& canvas, const EditorDisplayLine& line,
                                                std::span<const ByteRange> concealed, bool sourceMode,
                                                const VeltoThemeDefinition& theme) {
    // Static, so the empty tables outlive this call and the returned arguments may refer to them.
    static const EditorInlineRunTable noRuns;
    static const SyntaxHighlightColorTable noColors;
    // The edit path is dereferenced without a test: callers must have checked editPath_ first.
    return {line,
            concealed,
            sourceMode ? noRuns : canvas.runTable(),
            *canvas.editPath()->source(),
            theme,
            canvas.measurer(),
            canvas.textColor(line.style),
            sourceMode ? noColors : canvas.codeColors()};
}

// Where the wave of a mark clamped to a line stands: its rectangle, the
// baseline of the run at the mark and that face's underline position. None
// when the mark takes no width.
struct Wave {
    // In the coordinates of x and the line's baseline, 1.2 points high, which is the full swing of
    // the wave.
    QRectF rect;
    double baseline = 0;
    // Measured from the baseline and subtracted from it. As y grows downwards, a negative position
    // puts the wave below the text: baseline 20 and position -1.5 give a top of 21.5.
    double underline = 0;
};
// Turns both ends of the mark into rendered offsets, then into x positions on the shaped line. The
// attributed text, shaped line and map must all come from the same arguments, or the offsets would
// point at other characters.
std::optional<Wave> waveOf(ByteRange mark, const EditorDisplayLine& line, const VeltoAttributedLine& attributed,
                           const VeltoTextLine& textLine, const VeltoMacSourceProjection& map,
                           const MarkdownSource& source, const VeltoFont& lineFont, double x, double lineBaseline) {
    const std::size_t length = attributed.text().size();
    // Also keeps length - 1 below from wrapping round, since the length is unsigned.
    if (length == 0) return std::nullopt;
    // A mark may run over several lines; each draws its own share. A mark from 10 to 30 on a line
    // from 20 to 40 is measured from 20 to 30.
    const std::size_t i1 = map.renderedOffset(std::max(mark.lowerBound, line.sourceRange.lowerBound), source);
    const std::size_t i2 = map.renderedOffset(std::min(mark.upperBound, line.sourceRange.upperBound), source);
    const double x1 = points(textLine.offsetForStringIndex(i1));
    const double x2 = points(textLine.offsetForStringIndex(i2));
    // Both ends fall on the same place when everything the mark covers is concealed.
    if (x2 <= x1) return std::nullopt;
    // An offset at the very end of the text has no run, so the last character's run is used
    // instead.
    const auto* run = runAt(attributed, std::min(i1, length - 1));
    const VeltoFont& markFont = run ? run->attributes.font : lineFont;
    // A raised run has a positive offset, and subtracting it moves the wave up with its text.
    const double baseline = lineBaseline - (run ? run->attributes.baselineOffset : 0);
    const double underline = VeltoMacChrome::underlinePosition(markFont);
    return Wave{QRectF(x + x1, baseline - underline, x2 - x1, 1.2), baseline, underline};
}

} // namespace

VeltoColor VeltoMacCanvasView::textColor(EditorTextStyle style) const {
    const VeltoThemeDefinition theme = themeDefinition();
    switch (style.kind()) {
    case EditorTextStyle::Case::heading: return theme.headingTint(style.level());
    case EditorTextStyle::Case::code: return theme.inlineCodeText;
    case EditorTextStyle::Case::tableHeader: return theme.headingText;
    case EditorTextStyle::Case::body:
    case EditorTextStyle::Case::composing: return theme.text;
    }
    // Reached only by a style value outside the cases above.
    return theme.text;
}

// Joins the bytes of the given ranges, in the order given, into one UTF-8 string. drawDisplayLine
// passes the ranges left uncovered by concealment, so an empty result means the line has no
// visible source text.
std::string VeltoMacCanvasView::sourceText(std::span<const ByteRange> ranges) const {
    if (!editPath_) return {};
    std::vector<uint8_t> bytes;
    for (const ByteRange& range : ranges) {
        const auto piece = editPath_->source()->readBytes(range);
        bytes.insert(bytes.end(), piece.begin(), piece.end());
    }
    // Decoded once, so a sequence split across ranges is repaired as a whole.
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))
        .toStdString();
}

// Gives the measuring counterpart of what drawDisplayLine paints: the styled text, its shaped line
// and the map from source bytes to rendered offsets. Returns none without an edit path.
std::optional<VeltoMacTextProjection> VeltoMacCanvasView::textProjection(const EditorDisplayLine& line,
                                                                         std::span<const ByteRange> concealed) {
    if (!editPath_) return std::nullopt;
    const bool sourceMode = mode_ == Mode::sourceCode;
    const VeltoThemeDefinition theme = themeDefinition();
    const auto arguments = lineArguments(*this, line, concealed, sourceMode, theme);
    auto [attributed, map] = VeltoMacInlineText::projectedLine(arguments);
    // A callout's title row draws its text plainly in the row's face: it is measured so.
    if (const std::optional<CalloutKind> kind = calloutTitleKind(line)) {
        VeltoTextAttributes plain;
        plain.font = VeltoMacChrome::calloutTitleFont(measurer().font(EditorTextStyle::tableHeader));
        plain.foreground = calloutColor(*kind);
        // The string stays the same and only its runs are replaced by one, so the offsets in the
        // map remain valid.
        attributed = VeltoAttributedLine(attributed.text(), std::move(plain));
    }
    // Shaped after the callout's face is in place, so the widths are those of the title as drawn,
    // and before attributed is moved into the result.
    VeltoTextLine textLine(attributed);
    return VeltoMacTextProjection{std::move(attributed), std::move(textLine), arguments.runTable, std::move(map)};
}

std::span<const SyntaxSpan> VeltoMacCanvasView::blockSpansOf(const EditorDisplayLine& line) const {
    // The order is tested once and remembered. The answer belongs to the present spans_: a true
    // left over from an earlier list would send the binary search through unsorted spans, so the
    // value has to be reset whenever the list changes.
    if (!spansInStartOrder_)
        spansInStartOrder_ = std::is_sorted(spans_.begin(), spans_.end(), [](const SyntaxSpan& a, const SyntaxSpan& b) {
            return a.range.lowerBound < b.range.lowerBound;
        });
    return spansStartingAt(spans_, *spansInStartOrder_, line.blockRange.lowerBound);
}

// Takes spans already looked up, so drawDisplayLine can reuse its slice instead of searching
// again. A callout title is a line in the table header style whose whole block is a callout span.
std::optional<CalloutKind> VeltoMacCanvasView::calloutTitleKind(std::span<const SyntaxSpan> blockSpans,
                                                                const EditorDisplayLine& line) {
    if (line.style.kind() != EditorTextStyle::Case::tableHeader) return std::nullopt;
    const SyntaxSpan* callout = lineSpan(blockSpans, line, MarkdownKindCategory::callout);
    return callout ? callout->kind.calloutKind() : std::nullopt;
}

std::optional<CalloutKind> VeltoMacCanvasView::calloutTitleKind(const EditorDisplayLine& line) const {
    // The cheap tests come first, so ordinary lines skip the span search. Source-code mode shows
    // the markup itself and so has no callout titles.
    if (mode_ == Mode::sourceCode || line.style.kind() != EditorTextStyle::Case::tableHeader) return std::nullopt;
    return calloutTitleKind(blockSpansOf(line), line);
}

// How far the title's text is pushed right by what drawCalloutTitle puts before it. Zero for every
// other line, which lets callers add it without asking what the line is.
double VeltoMacCanvasView::calloutTitleInset(const EditorDisplayLine& line) const {
    const std::optional<CalloutKind> kind = calloutTitleKind(line);
    if (!kind) return 0;
    // Measuring creates the measurer on first use; nothing else changes.
    VeltoMacTextMeasurer& textMeasurer = const_cast<VeltoMacCanvasView&>(*this).measurer();
    return VeltoMacChrome::calloutCustomTitleX(*kind, textMeasurer.font(EditorTextStyle::tableHeader));
}

double VeltoMacCanvasView::textOriginX(const EditorDisplayLine& line) const {
    return originX(line) + calloutTitleInset(line);
}

// Convenience form for a single query; a caller handling many lines should fetch the concealed
// ranges once and pass them to the overload below.
std::optional<QRectF> VeltoMacCanvasView::horizontalExtent(const EditorDisplayLine& line,
                                                           std::span<const ByteRange> pieces, ByteRange range,
                                                           double x, double top, double height) {
    return horizontalExtent(line, pieces, range, x, top, height, concealedRanges());
}

std::optional<QRectF> VeltoMacCanvasView::horizontalExtent(const EditorDisplayLine& line,
                                                           std::span<const ByteRange> pieces, ByteRange range,
                                                           double x, double top, double height,
                                                           std::span<const ByteRange> concealed) {
    // The overlap is tested before the projection is built, so lines outside the range cost no
    // text shaping.
    if (!editPath_ || !overlaps(range, line.sourceRange)) return std::nullopt;
    const auto projection = textProjection(line, concealed);
    return horizontalExtent(line, pieces, range, x, top, height, projection ? &*projection : nullptr);
}

// Does the work for the two overloads above. The projection may be null, in which case the width
// is summed from the visible pieces. The result is none when the range misses the line or takes up
// no width.
std::optional<QRectF> VeltoMacCanvasView::horizontalExtent(const EditorDisplayLine& line,
                                                           std::span<const ByteRange> pieces, ByteRange range,
                                                           double x, double top, double height,
                                                           const VeltoMacTextProjection* projection) {
    if (!editPath_) return std::nullopt;
    const ByteRange source = line.sourceRange;
    if (!overlaps(range, source)) return std::nullopt;
    // Cut to the line, so a selection over several lines gives each one only its own part.
    const ByteRange r{std::max(range.lowerBound, source.lowerBound), std::min(range.upperBound, source.upperBound)};
    if (projection) {
        const auto& markdown = *editPath_->source();
        const double x1 = points(projection->textLine.offsetForStringIndex(
            projection->sourceMap.renderedOffset(r.lowerBound, markdown)));
        const double x2 = points(projection->textLine.offsetForStringIndex(
            projection->sourceMap.renderedOffset(r.upperBound, markdown)));
        // When the projection gives the range no positive width, control falls through to
        // measuring the pieces rather than returning an empty rectangle.
        if (x1 < x2) return QRectF(x + x1, top, x2 - x1, height);
    }
    double x1 = 0;
    double width = 0;
    for (const ByteRange& piece : pieces) {
        // Both ends are clamped into the piece. For a range of 14 to 16, the piece 10 to 20 adds
        // 10 to 14 to the lead and 14 to 16 to the width. A piece 0 to 5 ends up as s = e = 5 and
        // adds only to the lead; a piece 30 to 40 gives s = e = 30 and adds nothing.
        const uint64_t s = std::min(std::max(piece.lowerBound, r.lowerBound), piece.upperBound);
        const uint64_t e = std::max(s, std::min(std::max(piece.lowerBound, r.upperBound), piece.upperBound));
        x1 += renderedWidth({piece.lowerBound, s}, line.style, {});
        width += renderedWidth({s, e}, line.style, {});
    }
    if (width <= 0) return std::nullopt;
    return QRectF(x + x1, top, width, height);
}

// Paints from back to front: fills, then a replacing form or the text, then the waves. The caller
// supplies x, top and height in points; outsideSourceMode decides whether special forms, code
// chips and inline images appear at all.
void VeltoMacCanvasView::drawDisplayLine(QPainter& painter, const EditorDisplayLine& line,
                                         std::span<const ByteRange> concealed, bool outsideSourceMode, double x,
                                         double top, double height) {
    if (!editPath_) return;
    const VeltoThemeDefinition theme = themeDefinition();
    const VeltoRhythm& rhythm = theme.rhythm;
    const MarkdownSource& source = *editPath_->source();
    const auto pieces = VeltoMacInlineText::uncoveredRanges(line.sourceRange, concealed);
    const std::string text = sourceText(pieces);
    VeltoMacTextMeasurer& textMeasurer = measurer();
    const VeltoFont& font = textMeasurer.font(line.style);

    // Fills stand under the text where it is drawn, past a callout title's lead.
    const double textX = outsideSourceMode ? x + calloutTitleInset(line) : x;
    // A range that has no extent on this line paints nothing, so the selection can be passed
    // without an overlap test of its own.
    auto fillExtent = [&](ByteRange range, const QColor& color) {
        if (auto extent = horizontalExtent(line, pieces, range, textX, top, height, concealed))
            painter.fillRect(*extent, color);
    };
    // Highlights behind the text: find matches, the range being typed, the selection.
    if (findIsShowing())
        for (const ByteRange& match : findMatches())
            if (overlaps(match, line.sourceRange))
                fillExtent(match, VeltoColors::qColor(VeltoColors::color(theme.warmAccent, rhythm.findMatchAlpha)));
    if (const auto& inputting = editPath_->inputting(); inputting && overlaps(*inputting, line.sourceRange))
        fillExtent(*inputting, VeltoColors::qColor(VeltoColors::color(theme.accent, rhythm.inputtingAlpha)));
    // The focus may stand before the anchor: anchor 12 and focus 5 select 5 to 12. A bare caret,
    // where the two are equal, gets no fill. Being last, the selection lies over the other
    // highlights.
    if (const EditorSelection selection = editPath_->selection(); selection.anchor != selection.focus)
        fillExtent({std::min(selection.anchor, selection.focus), std::max(selection.anchor, selection.focus)},
                   VeltoColors::qColor(theme.selection));

    // Forms that replace the text outside the source-code mode.
    if (outsideSourceMode) {
        const std::span<const SyntaxSpan> blockSpans = blockSpansOf(line);
        const auto kind = line.style.kind();
        if ((kind == EditorTextStyle::Case::code || kind == EditorTextStyle::Case::tableHeader) &&
            lineSpan(blockSpans, line, MarkdownKindCategory::htmlBlock)) {
            // Starts 6 points left of the text and ends at the right inset. In a canvas 800 wide,
            // with x and the inset both 40, the surface is 726 wide and runs from 34 to 760. A
            // very narrow canvas still gets 40 points.
            const double width = std::max(40.0, this->width() - x - columnLeadingInset() + 6);
            VeltoMacChrome::fillRect(painter, QRectF(x - 6, top, width, height),
                                     VeltoColors::qColor(theme.codeBackground), rhythm.htmlSurfaceRadius);
            // A row without source has no text of its own, so the label stands in for it. A row
            // with source goes on and has its text drawn on the surface.
            if (line.sourceRange.isEmpty()) {
                VeltoMacChrome::drawString(painter, HtmlBlockPresentation::label,
                                           textMeasurer.font(EditorTextStyle::code),
                                           VeltoColors::qColor(theme.mutedText), QPointF(x, top), true);
                return;
            }
        }
        // The rule replaces the text and spans the column between its insets, whatever x the line
        // was given.
        if (lineSpan(blockSpans, line, MarkdownKindCategory::thematicBreak)) {
            const double mid = top + height / 2;
            VeltoMacChrome::strokeLine(painter, QPointF(columnLeadingInset(), mid),
                                       QPointF(this->width() - columnLeadingInset(), mid),
                                       VeltoColors::qColor(theme.hairline), 1.0);
            return;
        }
        if (kind == EditorTextStyle::Case::tableHeader) {
            if (const std::optional<CalloutKind> titleKind = calloutTitleKind(blockSpans, line)) {
                const CalloutKind calloutKind = *titleKind;
                // The title reads as its line shows: markup concealed,
                // footnote numbers and substitutions in place.
                const std::string custom =
                    line.sourceRange.isEmpty()
                        ? std::string()
                        : QString::fromStdU16String(
                              VeltoMacInlineText::attributedLine(lineArguments(*this, line, concealed, false, theme))
                                  .text())
                              .toStdString();
                // The row's symbol is sized by the line's face, its title set
                // in the bold body face.
                VeltoFont titleFont = textMeasurer.font(EditorTextStyle::tableHeader);
                titleFont.size = font.size;
                VeltoMacChrome::drawCalloutTitle(painter, custom, calloutKind, titleFont, calloutColor(calloutKind),
                                                 x, top, height, true);
                return;
            }
        }
        // The first category with a span for this block settles the matter; the later ones are not
        // tried.
        for (const MarkdownKindCategory category :
             {MarkdownKindCategory::mathBlock, MarkdownKindCategory::fencedCodeBlock, MarkdownKindCategory::paragraph}) {
            const SyntaxSpan* block = lineSpan(blockSpans, line, category);
            if (!block) continue;
            // Detection sees all the spans, not only those of this block, together with the source
            // and the document's URL. When it finds no kind, the block is drawn as ordinary text.
            if (auto richKind = textMeasurer.richBlocks().detectKind(*block, spans_, source, documentURL())) {
                const auto rendered = CanvasRichBlocks::render(*this, *richKind, line);
                // Uses the line's own laid-out width and height, so the layout must already have
                // reserved the room the block needs.
                VeltoMacRichBlocks::drawCanvasBlock(rendered, theme, textMeasurer, painter,
                                                    QRectF(x, top, line.width / 65536.0, line.height / 65536.0));
                return;
            }
            // The block exists but has no rich form, so the loop ends and the text below is drawn.
            break;
        }
    }

    // The text, sitting at the bottom of the display line.
    if (text.empty()) return;
    const auto arguments = lineArguments(*this, line, concealed, !outsideSourceMode, theme);
    VeltoAttributedLine attributed = VeltoMacInlineText::attributedLine(arguments);
    // The shared pointer keeps the shaped line alive for as long as the reference below is used.
    const std::shared_ptr<const VeltoTextLine> shaped = textMeasurer.shapedLine(attributed);
    const VeltoTextLine& textLine = *shaped;
    const auto marks = textCheckingMarks(line.sourceRange);
    std::optional<VeltoMacSourceProjection> map;
    // Built only when there are marks to place, since nothing else here needs the map.
    if (!marks.empty()) map = VeltoMacInlineText::sourceProjection(arguments);

    const double lineHeight = points(textMeasurer.lineHeight(line.style));
    // Height beyond the style's own line height goes above the text. With top 100, height 30, line
    // height 22 and ascender 14, the extra is 8 and the baseline is at 122.
    const double extra = std::max(0.0, height - lineHeight);
    const double baseline = top + extra + VeltoMacChrome::ascender(font);
    {
        painter.save();
        // The text is drawn from the origin at its baseline. The matching restore has to come
        // before the waves, whose positions already include x and the baseline.
        painter.translate(x, baseline);
        VeltoQPainterTextPainter textPainter(painter);
        const bool smoothing = usesCoreTextFontSmoothing();
        // Chip backgrounds go down before the glyphs, or they would cover them; source colours and
        // inline images follow the glyphs.
        if (outsideSourceMode)
            VeltoMacInlineText::drawCodeChipBackgrounds(textLine, textPainter, theme, false, QPointF(0, 0));
        textLine.draw(textPainter, QPointF(0, 0), smoothing);
        if (!outsideSourceMode)
            VeltoMacInlineText::drawSourceColors(textLine, attributed.text(), line.sourceRange,
                                                 effectiveSourceCodeColors(), theme, textPainter, smoothing);
        else
            VeltoMacInlineText::drawInlineImages(textLine, textPainter, QPointF(0, 0));
        painter.restore();
    }

    // Spelling and grammar waves, only where the projection agrees with the text.
    if (!map || map->string != attributed.text()) return;
    // A map whose string differs from the drawn text would place the waves under the wrong
    // characters, so none are drawn in that case.
    for (const auto& mark : marks) {
        const auto found = waveOf(mark.sourceRange, line, attributed, textLine, *map, source, font, x, baseline);
        if (!found) continue;
        const QRectF& rect = found->rect;
        QPainterPath wave(QPointF(rect.left(), rect.center().y()));
        bool up = true;
        // The line turns every 2 points, going 0.6 above and below the middle. For a rectangle
        // from 10 to 17 the points are at 12 (up), 14 (down) and 16 (up), and the wave ends there.
        for (double px = rect.left() + 2; px < rect.right(); px += 2, up = !up)
            wave.lineTo(px, rect.center().y() + (up ? -0.6 : 0.6));
        // Every kind other than spelling takes the grammar colour.
        const QColor color = mark.kind == VeltoMacTextCheckingMarkKind::spelling ? VeltoMacChrome::spellingWaveColor
                                                                                 : VeltoMacChrome::grammarWaveColor;
        // Saved and restored for each mark, so antialiasing does not carry over to whatever is
        // painted next.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.strokePath(wave, QPen(color, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.restore();
    }
}

std::optional<QRectF> VeltoMacCanvasView::selectionRectForTesting(ByteRange range) {
    if (!layoutResult_ || !editPath_) return std::nullopt;
    const auto concealed = concealedRanges();
    for (const auto& line : layoutResult_->lines) {
        // The range must lie wholly within one line; a range crossing a line boundary gives none.
        // The first line that holds it decides, even when the range turns out to have no width
        // there.
        if (!(line.sourceRange.lowerBound <= range.lowerBound && range.upperBound <= line.sourceRange.upperBound))
            continue;
        const auto pieces = VeltoMacInlineText::uncoveredRanges(line.sourceRange, concealed);
        // Starts at textOriginX, so a callout title's range is measured past its lead, just as the
        // fills are.
        return horizontalExtent(line, pieces, range, textOriginX(line), topMargin() + points(line.y), points(line.height),
                                concealed);
    }
    return std::nullopt;
}

std::optional<VeltoMacCanvasView::TextCheckingWaveGeometry>
VeltoMacCanvasView::textCheckingWaveGeometryForTesting(const VeltoMacTextCheckingMark& mark) {
    if (!layoutResult_ || !editPath_) return std::nullopt;
    const uint64_t start = mark.sourceRange.lowerBound;
    const auto found = std::find_if(layoutResult_->lines.begin(), layoutResult_->lines.end(), [&](const auto& line) {
        // The line is chosen by the mark's start alone. The end is exclusive, so a mark starting
        // where two lines meet belongs to the second, and an empty line never matches.
        return line.sourceRange.lowerBound <= start && start < line.sourceRange.upperBound;
    });
    if (found == layoutResult_->lines.end()) return std::nullopt;
    const EditorDisplayLine& line = *found;
    auto projection = textProjection(line, concealedRanges());
    // After the search above, the second test catches an empty mark sitting right at the line's
    // start.
    if (!projection || mark.sourceRange.upperBound <= line.sourceRange.lowerBound) return std::nullopt;
    const double top = topMargin() + points(line.y);
    const double height = points(line.height);
    const VeltoFont& font = measurer().font(line.style);
    // Repeats the baseline sum of drawDisplayLine; the two must change together, or the reported
    // geometry no longer matches the painted wave.
    const double extra = std::max(0.0, height - points(measurer().lineHeight(line.style)));
    const auto wave = waveOf(mark.sourceRange, line, projection->attributed, projection->textLine,
                             projection->sourceMap, *editPath_->source(), font, originX(line),
                             top + extra + VeltoMacChrome::ascender(font));
    if (!wave) return std::nullopt;
    // The last value is the bottom edge of the line, against which the wave's position can be
    // compared.
    return TextCheckingWaveGeometry{wave->rect, wave->baseline, wave->underline, top + height};
}

std::vector<VeltoAttributedLine> VeltoMacCanvasView::sourceCodeAttributedLinesForTesting() {
    std::vector<VeltoAttributedLine> lines;
    // Outside source-code mode, or before there is a path and a layout, the list is empty.
    if (mode_ != Mode::sourceCode || !editPath_ || !layoutResult_) return lines;
    const VeltoThemeDefinition theme = themeDefinition();
    // Passes no concealed ranges, since this mode shows the markup; the result has one entry per
    // display line, in layout order.
    for (const auto& line : layoutResult_->lines)
        lines.push_back(VeltoMacInlineText::attributedLine(lineArguments(*this, line, {}, true, theme)));
    return lines;
}

} // namespace velto
