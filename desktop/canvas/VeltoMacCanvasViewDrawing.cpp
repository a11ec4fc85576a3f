/*
 * Paints the canvas from the finished layout. paintEvent maps the widget's dirty region into
 * document coordinates and hands it to draw, which paints from back to front: background, bars and
 * code surfaces, rules, badges, table grids, then the text lines, notices and table scrollers.
 * Source mode skips the decorations and shows lines without them. Text and grids of a wide table
 * take their shift and clip from the same viewport geometry, so they scroll together. The
 * concealed ranges are cached under the state they were computed from and handed to every line of
 * a pass.
 */
#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <QColor>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

#include "desktop/canvas/CanvasFixedPoint.hpp"
#include "desktop/text/VeltoMacChrome.hpp"
#include "desktop/canvas/VeltoSignposts.hpp"
#include "editor/commands/features/ListPresentation.hpp"
#include "editor/layout/EditorLayout.hpp"
#include "editor/presentation/EditorConcealment.hpp"

namespace velto {

// The drawing pass, the concealed ranges it hands to every line and the
// rendered width of source ranges.

namespace {

// Layout lengths are integers in units of 1/65536 point, so 98304 units become 1.5 points.
double points(int64_t units) { return static_cast<double>(units) / 65536.0; }

// Spans with a role mark tokens inside a construct, so they are left out and a construct is not
// matched through its parts.
bool isContent(const SyntaxSpan& span, MarkdownKindCategory category) {
    return !span.role && span.kind.category() == category;
}

} // namespace

QColor VeltoMacCanvasView::calloutTint(CalloutKind kind, const VeltoThemeDefinition& theme) {
    return VeltoMacChrome::calloutColor(kind, theme);
}

// Returns a copy, which stays intact when a later call refills the cache.
std::vector<ByteRange> VeltoMacCanvasView::concealedRanges() const { return currentConcealedRanges().ranges; }

// Returns the cache, refilled in place when its key no longer matches. The reference therefore
// names the same object across calls, while its contents may change with the next one. Source mode
// and a canvas without a document give no ranges.
const VeltoMacCanvasView::ConcealedRangesCache& VeltoMacCanvasView::currentConcealedRanges() const {
    // Markup being typed and the empty-list placeholder count only in rendered mode; elsewhere
    // both stay empty, so changes to them do not refill the cache.
    const std::optional<ByteRange> inputting =
        mode_ == Mode::rendered && editPath_ ? editPath_->inputting() : std::optional<ByteRange>();
    const std::optional<EditorEmptyListPlaceholder> placeholder =
        mode_ == Mode::rendered ? activeEmptyListPlaceholder_ : std::nullopt;
    ConcealedRangesCache& cache = concealedRangesCache_ ? *concealedRangesCache_ : concealedRangesCache_.emplace();
    // The spans, the conceal table and the run table are not compared, so new contents there take
    // effect only once the layout count or another part of the key differs.
    if (cache.layoutPass == layoutCount_ && cache.mode == mode_ && cache.editPath == editPath_.get() &&
        cache.inputting == inputting && cache.placeholder == placeholder)
        return cache;
    // The key is stored before the early return, so an empty answer is cached too. Resetting the
    // last field drops the merged list built from the old ranges.
    cache = {layoutCount_, mode_, editPath_.get(), inputting, placeholder, {}, std::nullopt};
    if (mode_ == Mode::sourceCode || !editPath_) return cache;
    std::vector<ByteRange> concealed = EditorConcealment::concealedRanges(spans_, inputting, concealTable_).concealed;
    // The placeholder's prefix is left out once the list is at its maximum. Otherwise it is
    // appended without regard to its place, which is why the list is merged again.
    if (placeholder && concealed.size() < EditorConcealment::maximumConcealedRanges) {
        concealed.push_back(placeholder->concealedPrefix);
        concealed = EditorConcealment::merged(std::move(concealed));
    }
    cache.ranges = runTable_.preservingLiteralFallbacks(concealed);
    return cache;
}

const std::vector<ByteRange>& VeltoMacCanvasView::mergedConcealedRanges() const {
    const ConcealedRangesCache& cache = currentConcealedRanges();
    // Built on first demand and kept until the ranges are refilled. The member and the local
    // reference are the same object, so the write also fills the value returned below.
    if (!cache.merged) concealedRangesCache_->merged = EditorConcealment::merged(cache.ranges);
    return *cache.merged;
}

// Adds up the widths of the inline runs in the range as they are shown, not as they are written.
// An empty range or a canvas without a document measures 0.
double VeltoMacCanvasView::renderedWidth(ByteRange range, EditorTextStyle style, EditorInlineRunStyle inlineStyle) {
    if (!editPath_ || range.isEmpty()) return 0;
    const MarkdownSource& source = *editPath_->source();
    const VeltoMacTextMeasurer& textMeasurer = measurer();
    double width = 0;
    for (const EditorInlineRun& run : runTable_.runs(range, source)) {
        // The run's own style, over any style the caller already knows.
        const EditorInlineRunStyle styles(static_cast<uint16_t>(run.style.rawValue | inlineStyle.rawValue));
        // Replacement text is measured instead of the source it stands for, even where the run's
        // own source range is empty. A run with neither adds nothing.
        if (run.substitution)
            width += points(textMeasurer.width(std::string_view(*run.substitution), style, styles));
        else if (!run.range.isEmpty())
            width += points(textMeasurer.width(run.range, source, style, styles));
    }
    return width;
}

// The indent of a depth, held to the part of the column that the layout
// leaves free before its narrowest line (a quarter of the column), so that
// the deepest nesting still stands inside the column.
// The step is the theme's, the one the layout breaks lines for.
double VeltoMacCanvasView::indentX(uint16_t depth) const {
    // A negative column width counts as 0, which makes the limit and so every indent 0.
    const int32_t column = CanvasFixedPoint::int32Units(std::max(columnWidth_, 0.0));
    const double step = appearance_.themeSnapshot().definition.rhythm.indentStep;
    // With a column of 400 points and a step of 24, depth 5 gives 120, while depth 13 would give
    // 312 and is held at 300.
    return std::min(step * depth, points(column - column / 4));
}

double VeltoMacCanvasView::originX(const EditorDisplayLine& line) const {
    const std::optional<TableViewportGeometry> table =
        tableViewportGeometry(line.blockRange);
    return columnLeadingInset() + indentX(line.indentDepth) + points(line.x) - (table ? points(table->offset) : 0);
}

// Uses the same inset, indent and scroll offset as originX; a change to one needs the other, or
// the grid parts from its cell text.
double VeltoMacCanvasView::tableOriginX(const EditorTableFrame& frame) const {
    const std::optional<TableViewportGeometry> table = tableViewportGeometry(frame.blockRange);
    return columnLeadingInset() + indentX(frame.indentDepth) - (table ? points(table->offset) : 0);
}

// Calls perform exactly once, with a clip only when the table is wider than its viewport.
// Intersecting keeps a clip that the caller has already set, such as the one for a single paint
// piece.
void VeltoMacCanvasView::clipToTableViewport(QPainter& painter, ByteRange blockRange,
                                             const std::function<void()>& perform) {
    const std::optional<TableViewportGeometry> table =
        tableViewportGeometry(blockRange);
    if (!table || table->frame.width <= table->frame.viewportWidth) {
        perform();
        return;
    }
    painter.save();
    painter.setClipRect(table->rect, Qt::IntersectClip);
    perform();
    painter.restore();
}

void VeltoMacCanvasView::drawTableScrollers(QPainter& painter, const QRectF& dirty) {
    if (!layoutResult_) return;
    const VeltoThemeDefinition theme = themeDefinition();
    const QColor track = VeltoColors::qColor(VeltoColors::color(theme.hairline, 0.35));
    const QColor thumb = VeltoColors::qColor(VeltoColors::color(theme.mutedText, 0.72));
    for (const auto& [range, laidOut] : tableFramesByRange_) {
        // A table that fits its viewport has nothing to scroll.
        if (laidOut.viewportWidth >= laidOut.width) continue;
        const std::optional<TableViewportGeometry> table = tableViewportGeometry(laidOut.blockRange);
        if (!table || !table->rect.intersects(dirty)) continue;
        const std::optional<TableScrollerGeometry> scroller = TableScrollerGeometry::of(*table);
        if (!scroller) continue;
        VeltoMacChrome::fillRect(painter, scroller->track, track, 1.5);
        VeltoMacChrome::fillRect(painter, scroller->thumb, thumb, 1.5);
    }
}

void VeltoMacCanvasView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const double origin = clipOriginY();
    // Drawing uses document coordinates: with an origin of 300, a widget piece at y 10 becomes the
    // dirty rectangle at 310, and this shift puts it back at 10. Both calls to draw below must add
    // the same origin.
    painter.translate(0, -origin);
    const QRegion& region = event->region();
    paintedRegionForTesting_ += region;
    const bool rangeSelection = editPath_ && !editPath_->selection().isCaret();
    // A pass over the whole widget settles the flag anew. A partial pass can only raise it,
    // because a range selection painted earlier may still stand outside the region.
    if (QRegion(rect()).subtracted(region).isEmpty())
        paintedRangeSelection_ = rangeSelection;
    else
        paintedRangeSelection_ = paintedRangeSelection_ || rangeSelection;
    // A few small pieces (an edited line and the caret's old and new places)
    // are drawn one by one; a pass culls by one rectangle.
    const QRect bounds = region.boundingRect();
    int64_t area = 0;
    for (const QRect& piece : region) area += static_cast<int64_t>(piece.width()) * piece.height();
    // Separate passes pay off when the pieces cover less than half of their bounding rectangle.
    // Two pieces of 200 by 20 inside 200 by 400 cover 8000 of 80000, so they are drawn singly; the
    // sums are 64-bit to leave room for large areas.
    if (region.rectCount() > 1 && region.rectCount() <= maximumPaintPieces &&
        2 * area < static_cast<int64_t>(bounds.width()) * bounds.height()) {
        for (const QRect& piece : region) {
            const QRectF dirty = QRectF(piece).translated(0, origin);
            painter.save();
            // Culling keeps whole items that touch the piece, so without the clip they would paint
            // beyond it and translucent fills could be laid twice over a neighbouring piece.
            painter.setClipRect(dirty, Qt::IntersectClip);
            draw(painter, dirty);
            painter.restore();
        }
        return;
    }
    draw(painter, QRectF(bounds).translated(0, origin));
}

// Expects a painter already shifted to document coordinates and a dirty rectangle in those same
// coordinates.
void VeltoMacCanvasView::draw(QPainter& painter, const QRectF& dirty) {
    const VeltoThemeDefinition theme = themeDefinition();
    const VeltoRhythm& rhythm = theme.rhythm;
    // Filled before the check below, so a canvas without a document or layout still gets its
    // background.
    painter.fillRect(dirty, VeltoColors::qColor(theme.background));
    if (!editPath_ || !layoutResult_) return;
    const EditorLayoutResult& result = *layoutResult_;
    const std::vector<ByteRange> concealed = concealedRanges();
    const bool sourceMode = mode_ == Mode::sourceCode;
    const double top0 = topMargin();
    const double inset = columnLeadingInset();
    const double viewWidth = width();
    // Both ends are inclusive, so an item that only touches the edge of the dirty rectangle is
    // drawn.
    const auto visible = [&](double a, double b) { return dirty.top() <= b && a <= dirty.bottom(); };
    const QColor hairline = VeltoColors::qColor(theme.hairline);

    // The first and last laid-out lines matching a predicate.
    const auto extent = [&](auto&& matches) -> std::optional<std::pair<const EditorDisplayLine*, const EditorDisplayLine*>> {
        // The pointers lead into the layout's own line list and hold only as long as that layout.
        // No match gives nullopt, as for a span with none of its lines laid out.
        const EditorDisplayLine* first = nullptr;
        const EditorDisplayLine* last = nullptr;
        for (const auto& line : result.lines)
            if (matches(line)) {
                if (!first) first = &line;
                last = &line;
            }
        if (!first) return std::nullopt;
        return std::pair{first, last};
    };
    const auto bottomOf = [&](const EditorDisplayLine& line) { return top0 + points(line.y + line.height); };

    if (!sourceMode) {
        // Front-matter rule.
        for (const SyntaxSpan& span : spans_) {
            // The loop ends after the first front-matter span, whether or not its lines were
            // found, so at most one rule is drawn.
            if (!isContent(span, MarkdownKindCategory::frontMatter)) continue;
            if (auto lines = extent([&](const EditorDisplayLine& line) { return line.blockRange == span.range; })) {
                const double y = bottomOf(*lines->second) + rhythm.headingRuleOffset;
                QPen pen(hairline, 1.0, Qt::CustomDashLine, Qt::FlatCap);
                // Qt counts dashes in pen widths; with a width of 1 this is 4 points drawn and 3
                // left free.
                pen.setDashPattern({4.0, 3.0});
                painter.save();
                painter.setRenderHint(QPainter::Antialiasing, true);
                QPainterPath path(QPointF(inset, y));
                path.lineTo(viewWidth - inset, y);
                painter.strokePath(path, pen);
                painter.restore();
            }
            break;
        }
        // Quote and callout bars.
        const double quotePad = points(EditorLayout::quotePadding(metrics(), rhythm));
        // The depths the layout indents spans by (a list item's nesting counts one step), made when needed.
        std::vector<uint16_t> visualDepths;
        // Walked by index because the visual depths are looked up at the span's own position.
        for (std::size_t index = 0; index < spans_.size(); ++index) {
            const SyntaxSpan& span = spans_[index];
            const bool quote = isContent(span, MarkdownKindCategory::blockQuote);
            const bool callout = isContent(span, MarkdownKindCategory::callout);
            if (!quote && !callout) continue;
            // Lines in a quote may belong to blocks nested in it, so they are matched by
            // containment and not by an equal block range as for code. The block must also start
            // inside the span, and lines with an empty block range are left out.
            const auto lines = extent([&](const EditorDisplayLine& line) {
                return !line.blockRange.isEmpty() && span.range.lowerBound <= line.sourceRange.lowerBound &&
                       line.sourceRange.upperBound <= span.range.upperBound &&
                       line.blockRange.lowerBound >= span.range.lowerBound;
            });
            if (!lines) continue;
            // Only quotes have padding around their lines; a callout's bar ends flush with its
            // first and last line.
            const double pad = quote ? quotePad : 0;
            const double bottom = bottomOf(*lines->second) + pad;
            const double top = top0 + points(lines->first->y) - pad;
            if (!visible(top, bottom)) continue;
            // A callout whose kind is not known takes the quote's accent colour.
            const QColor color = callout && span.kind.calloutKind() ? calloutColor(*span.kind.calloutKind())
                                                                     : VeltoColors::qColor(theme.quoteAccent);
            if (visualDepths.empty()) visualDepths = ListPresentation::visualIndentDepths(spans_, std::nullopt);
            // One step before the quote's content, also where the indent is held.
            const double barX = inset + indentX(static_cast<uint16_t>(visualDepths[index] + 1)) - rhythm.indentStep;
            // With a step of 24, depth 2 puts the bar's base at 72 - 24 = 48 past the inset; if
            // the indent is held at 60, it moves to 36. A radius of half the width rounds the ends
            // fully.
            VeltoMacChrome::fillRect(painter,
                                     QRectF(barX + rhythm.quoteBarInset, top,
                                            rhythm.quoteBarWidth, bottom - top),
                                     color, rhythm.quoteBarWidth * 0.5);
        }
        // Code-block surfaces.
        for (const SyntaxSpan& span : spans_) {
            if (!isContent(span, MarkdownKindCategory::fencedCodeBlock) &&
                !isContent(span, MarkdownKindCategory::indentedCodeBlock))
                continue;
            const auto lines = extent([&](const EditorDisplayLine& line) { return line.blockRange == span.range; });
            if (!lines) continue;
            const double bottom = bottomOf(*lines->second) + rhythm.codeSurfacePadding;
            const double top = top0 + points(lines->first->y) - rhythm.codeSurfacePadding;
            if (!visible(top, bottom)) continue;
            const double x = inset + indentX(lines->first->indentDepth);
            // The surface runs to the trailing inset but stays at least 40 points wide: in a view
            // of 300 with an inset of 20, a block starting at 250 has 30 left and gets 40.
            const QRectF rect(x, top, std::max(40.0, viewWidth - inset - x), bottom - top);
            VeltoMacChrome::fillRect(painter, rect, VeltoColors::qColor(theme.codeBackground), rhythm.codeSurfaceRadius);
            VeltoMacChrome::strokeRoundedRect(
                painter, rect, VeltoColors::qColor(VeltoColors::color(theme.blueAccent, rhythm.codeSurfaceBorderAlpha)),
                rhythm.codeSurfaceRadius);
        }
        // Heading rules, culled with 2 pt of tolerance.
        for (const EditorHeadingRule& rule : result.headingRules) {
            const double y = top0 + points(rule.lineBottom) + rhythm.headingRuleOffset;
            if (!(dirty.top() - 2 <= y && y <= dirty.bottom() + 2)) continue;
            VeltoMacChrome::strokeLine(painter, QPointF(inset + indentX(rule.indentDepth), y),
                                       QPointF(viewWidth - inset, y), hairline, 1.0);
        }
        drawListBadges(painter, dirty);
        for (const EditorTableFrame& frame : result.tables) {
            const double top = top0 + points(frame.y);
            const double height = points(frame.height);
            if (!visible(top, top + height)) continue;
            clipToTableViewport(painter, frame.blockRange, [&] { drawTableGrid(painter, frame, top, height); });
        }
    }

    for (const EditorDisplayLine& line : result.lines) {
        const double top = top0 + points(line.y);
        const double height = points(line.height);
        if (!visible(top, top + height)) continue;
        const double x = originX(line);
        // The callback runs before the call returns, so capturing the loop's locals by reference
        // holds.
        clipToTableViewport(painter, line.blockRange,
                            [&] { drawDisplayLine(painter, line, concealed, !sourceMode, x, top, height); });
    }
    drawLimitNotices(painter, dirty);
    // Drawn after the lines so that the scrollers lie on top of the table's text.
    if (!sourceMode) drawTableScrollers(painter, dirty);
    // Reached only with a document and a layout, so a pass that painted the bare background does
    // not count as the first paint.
    if (!hasReportedFirstPaint_) {
        hasReportedFirstPaint_ = true;
        VeltoSignposts::point(VeltoSignpostEvent::firstPaint, editPath_->source()->generation());
    }
}

void VeltoMacCanvasView::drawTableGrid(QPainter& painter, const EditorTableFrame& frame, double top, double height) {
    const VeltoThemeDefinition theme = themeDefinition();
    const VeltoRhythm& rhythm = theme.rhythm;
    const double x = tableOriginX(frame);
    const double w = frame.width / 65536.0;
    // The edges cut the table into bands. Row rules at 30 and 60 in a table 90 points high give 0
    // to 30 with the header tint, 30 to 60 left plain and 60 to 90 with the zebra tint.
    std::vector<int64_t> edges{0};
    edges.insert(edges.end(), frame.rowRules.begin(), frame.rowRules.end());
    edges.push_back(static_cast<int64_t>(height * 65536));
    for (std::size_t band = 0; band + 1 < edges.size(); ++band) {
        const double bandHeight = points(edges[band + 1] - edges[band]);
        // A rule lying on the table's edge or on another rule leaves a band without height, which
        // is skipped but still counts for the alternation.
        if (!(bandHeight > 0) || band % 2 == 1) continue;
        const QColor color =
            band == 0 ? VeltoColors::qColor(VeltoColors::color(theme.blueAccent, rhythm.tableHeaderBandAlpha))
                      : QColor::fromRgbF(1, 1, 1, static_cast<float>(rhythm.tableZebraAlpha));
        VeltoMacChrome::fillRect(painter, QRectF(x, top + points(edges[band]), w, bandHeight), color, 0);
    }
    // The frame and rules follow the bands so that the tints do not cover them.
    const QColor hairline = VeltoColors::qColor(theme.hairline);
    VeltoMacChrome::strokeRect(painter, QRectF(x, top, w, height), hairline, 1.0);
    // Column rules are measured from the table's leading edge, so they move with its scroll
    // offset.
    for (const int32_t column : frame.columnRules)
        VeltoMacChrome::strokeLine(painter, QPointF(x + column / 65536.0, top),
                                   QPointF(x + column / 65536.0, top + height), hairline, 1.0);
    for (const int64_t row : frame.rowRules)
        VeltoMacChrome::strokeLine(painter, QPointF(x, top + points(row)), QPointF(x + w, top + points(row)),
                                   hairline, 1.0);
}

} // namespace velto
