/*
 * Scrolls tables and code blocks that are wider than their place on the page. Each has a frame in
 * tableFramesByRange_, keyed by block range, and its offset is kept apart in tableScrollStates_,
 * so that it outlives a new layout as long as the range stays the same. tableViewportGeometry
 * joins the two, and wheel, caret reveal and scroller drag all start from it, work out a new
 * offset, store it and repaint. Offsets and frame sizes are in fixed-point layout units, while
 * rects and pointer positions are in points of the canvas.
 */
#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "desktop/canvas/CanvasFixedPoint.hpp"
#include "desktop/canvas/CanvasRichBlocks.hpp"
#include "editor/commands/features/TablePresentation.hpp"
#include "markdown/syntax/MarkdownKindCategory.hpp"

namespace velto {

// Wide tables: per-table offsets and their memory, viewport geometry, the
// scroller and the caret reveal. A code block whose lines are wider than its
// surface scrolls the same way, through a frame over its surface.

namespace {

using CanvasFixedPoint::points;
using CanvasFixedPoint::roundedInt32Units;

// In points, for wheel deltas and caret reveals alike: anything smaller counts as no movement.
constexpr double gestureThreshold = 0.01;
constexpr double caretRevealInset = 4;

bool isWide(const EditorTableFrame& frame) { return frame.viewportWidth < frame.width; }

int32_t clamped(int32_t current, int32_t delta, const EditorTableFrame& frame) {
    return TablePresentation::horizontalOffset(current, delta, frame.width, frame.viewportWidth);
}

} // namespace

// Gives no scroller for a narrow viewport or a slight overflow. For a viewport of 300 and content
// of 600 the track is 290 wide and the thumb 300 * 290 / 600 = 145, unless minimumThumbWidth is
// larger. At the full offset of 300 the thumb has moved 145 and ends where the track does.
std::optional<TableScrollerGeometry> TableScrollerGeometry::of(const TableViewportGeometry& geometry) {
    const QRectF& viewport = geometry.rect;
    const double contentWidth = points(geometry.frame.width);
    if (!(viewport.width() > minimumViewportWidth) || !(viewport.width() + minimumOverflow < contentWidth))
        return std::nullopt;
    const QRectF track(viewport.left() + 5, viewport.bottom() - 7, std::max(viewport.width() - 10, 1.0), 3);
    const double thumbWidth = std::min(std::max(viewport.width() * track.width() / contentWidth, minimumThumbWidth),
                                       track.width());
    const double thumbX = track.left() + points(geometry.offset) * std::max(track.width() - thumbWidth, 0.0) /
                                             std::max(contentWidth - viewport.width(), 1.0);
    return TableScrollerGeometry{track, QRectF(thumbX, track.top(), thumbWidth, track.height())};
}

std::optional<TableViewportGeometry> VeltoMacCanvasView::tableViewportGeometry(ByteRange blockRange) const {
    const auto found = tableFramesByRange_.find(blockRange);
    if (found == tableFramesByRange_.end()) return std::nullopt;
    const EditorTableFrame& frame = found->second;
    const QRectF rect(columnLeadingInset() + indentX(frame.indentDepth), topMargin() + points(frame.y),
                      points(frame.viewportWidth), points(frame.height));
    // The stored offset may date from a layout with other widths, so it is fitted to the present
    // frame with a delta of 0 at each read.
    return TableViewportGeometry{frame, rect, clamped(storedTableOffset(blockRange), 0, frame)};
}

// Gives each overflowing code block a frame in the same map as the tables, so hit testing, offsets
// and the scroller treat both alike. Does nothing in source mode.
void VeltoMacCanvasView::addWideCodeBlockFrames() {
    if (!layoutResult_ || !editPath_ || mode_ == Mode::sourceCode) return;
    std::unordered_set<ByteRange> codeBlocks;
    for (const SyntaxSpan& span : spans_) {
        const MarkdownKindCategory category = span.kind.category();
        // A span without a role is the block itself, not one of its markup tokens.
        if (!span.role && (category == MarkdownKindCategory::fencedCodeBlock ||
                           category == MarkdownKindCategory::indentedCodeBlock))
            codeBlocks.insert(span.range);
    }
    const MarkdownSource& source = *editPath_->source();
    const int64_t padding = CanvasFixedPoint::int64Units(themeDefinition().rhythm.codeSurfacePadding);
    const auto& lines = layoutResult_->lines;
    for (auto first = lines.begin(); first != lines.end();) {
        // The lines of one block stand next to each other, so a run with equal blockRange is the
        // whole block, and end - 1 is valid because the run holds at least first.
        const auto end = std::find_if(first, lines.end(), [&](const EditorDisplayLine& line) {
            return line.blockRange != first->blockRange;
        });
        const EditorDisplayLine& last = *(end - 1);
        if (first->style == EditorTextStyle::code && codeBlocks.contains(first->blockRange)) {
            // The content: the widest line with the code inset on both sides.
            int64_t widest = 0;
            for (auto line = first; line != end; ++line)
                widest = std::max<int64_t>(widest, measurer().width(line->sourceRange, source, EditorTextStyle::code));
            // Summed in 64 bits, as a very long line can pass the 32-bit range; the frame's width
            // is capped at that limit further down.
            const int64_t content = widest + 2 * int64_t{first->x};
            // The viewport: the surface, as the drawing pass sizes it.
            const double left = columnLeadingInset() + indentX(first->indentDepth);
            // In a 600-point view with an inset of 20 and no indent this is 600 - 20 - 20 = 560,
            // so content 724 wide scrolls and content 560 wide does not.
            const int32_t viewport = CanvasFixedPoint::int32Units(std::max(40.0, width() - columnLeadingInset() - left));
            // A block drawn rendered (a diagram) is no code surface and never scrolls.
            if (content > viewport && !CanvasRichBlocks::range(*this, *first)) {
                // The frame takes in the padding above and below: with a padding of 8, a first
                // line at 100 and a last line from 140 to 160, it starts at 92 and is 168 - 92 =
                // 76 high.
                const int64_t top = first->y - padding;
                tableFramesByRange_[first->blockRange] = EditorTableFrame{
                    first->blockRange, top, last.y + last.height + padding - top,
                    static_cast<int32_t>(std::min<int64_t>(content, std::numeric_limits<int32_t>::max())), viewport,
                    first->indentDepth, {}, {}, 65536};
            }
        }
        first = end;
    }
}

int32_t VeltoMacCanvasView::storedTableOffset(ByteRange blockRange) const {
    const auto state = std::ranges::find(tableScrollStates_, blockRange, &TableScrollState::blockRange);
    return state == tableScrollStates_.end() ? 0 : state->offset;
}

// Stores the offset as given, so callers must bring it into range first. The growing stamp marks
// the latest use: when the list is full, the block scrolled longest ago loses its entry and reads
// as 0 again.
void VeltoMacCanvasView::setTableScrollOffset(int32_t offset, ByteRange blockRange) {
    const uint64_t stamp = ++tableScrollStamp_;
    const auto state = std::ranges::find(tableScrollStates_, blockRange, &TableScrollState::blockRange);
    if (state != tableScrollStates_.end()) {
        state->offset = offset;
        state->stamp = stamp;
        return;
    }
    if (tableScrollStates_.size() >= maximumTableScrollStates)
        tableScrollStates_.erase(std::ranges::min_element(tableScrollStates_, {}, &TableScrollState::stamp));
    tableScrollStates_.push_back(TableScrollState{blockRange, offset, stamp});
}

void VeltoMacCanvasView::tableOffsetDidChange() {
    updateCaretOverlay(false);
    update();
}

// With shift held, a vertical delta at least as large as the horizontal one scrolls sideways.
// Otherwise horizontal must be strictly larger: 3 across and 3 down gives no value, and the page
// scrolls. Shift with a mostly horizontal delta falls through to the second test.
std::optional<double> VeltoMacCanvasView::tableHorizontalScrollDelta(double horizontal, double vertical,
                                                                     bool shifted) {
    if (shifted && std::abs(vertical) > gestureThreshold && std::abs(horizontal) <= std::abs(vertical))
        return vertical;
    if (std::abs(horizontal) > gestureThreshold && std::abs(vertical) < std::abs(horizontal)) return horizontal;
    return std::nullopt;
}

// The point is in canvas coordinates. The result is true for any wide block under the point, even
// one already at its end, so the page does not start to move when a table runs out.
bool VeltoMacCanvasView::scrollTable(QPointF point, double delta) {
    if (!layoutResult_) return false;
    for (const auto& [range, laidOut] : tableFramesByRange_) {
        if (!isWide(laidOut)) continue;
        const std::optional<TableViewportGeometry> geometry = tableViewportGeometry(laidOut.blockRange);
        if (!geometry || !geometry->rect.contains(point)) continue;
        setTableScrollOffset(clamped(geometry->offset, roundedInt32Units(delta), geometry->frame),
                             laidOut.blockRange);
        tableOffsetDidChange();
        refreshConstructControl();
        return true;
    }
    return false;
}

// Moves the block just far enough to leave caretRevealInset between the caret and the edge. In a
// viewport from 20 to 320, a caret whose right side is at 330 gives 330 - 320 + 4 = 14, and one
// whose left side is at 18 gives 18 - 20 - 4 = -6. Returns false if the caret's block is not wide
// or the caret already has that room.
bool VeltoMacCanvasView::scrollTableToRevealCaret(uint64_t caret) {
    if (!layoutResult_) return false;
    const std::optional<EditorDisplayLine> line = currentCaretLine(caret);
    if (!line) return false;
    const std::optional<TableViewportGeometry> geometry = tableViewportGeometry(line->blockRange);
    if (!geometry || !isWide(geometry->frame)) return false;
    const std::optional<QRectF> caretBox = caretRect(caret);
    if (!caretBox) return false;
    const QRectF& viewport = geometry->rect;
    double delta = 0;
    if (caretBox->left() < viewport.left() + caretRevealInset)
        delta = caretBox->left() - viewport.left() - caretRevealInset;
    else if (caretBox->right() > viewport.right() - caretRevealInset)
        delta = caretBox->right() - viewport.right() + caretRevealInset;
    else
        return false;
    if (!(std::abs(delta) > gestureThreshold)) return false;
    setTableScrollOffset(clamped(geometry->offset, roundedInt32Units(delta), geometry->frame), line->blockRange);
    update();
    return true;
}

bool VeltoMacCanvasView::beginTableScrollerDrag(QPointF point) {
    if (!layoutResult_) return false;
    for (const auto& [range, laidOut] : tableFramesByRange_) {
        if (!isWide(laidOut)) continue;
        const std::optional<TableViewportGeometry> geometry = tableViewportGeometry(laidOut.blockRange);
        if (!geometry) continue;
        const std::optional<TableScrollerGeometry> scroller = TableScrollerGeometry::of(*geometry);
        // The track is only 3 points high, so the area that takes a press is widened to 13.
        if (!scroller || !scroller->track.adjusted(-2, -5, 2, 5).contains(point)) continue;
        int32_t start = geometry->offset;
        // A press on the thumb keeps the offset; a press elsewhere on the track first centres the
        // thumb under the pointer. With a track of 290, a thumb of 145 and an overflow of 300, a
        // press 145 from the left gives (145 - 72.5) / 145 = 0.5, an offset of 150 points.
        if (!scroller->thumb.adjusted(-2, -5, 2, 5).contains(point)) {
            const double travel = std::max(scroller->track.width() - scroller->thumb.width(), 1.0);
            const double fraction =
                std::clamp((point.x() - scroller->track.left() - scroller->thumb.width() / 2) / travel, 0.0, 1.0);
            start = roundedInt32Units((points(geometry->frame.width) - geometry->rect.width()) * fraction);
            setTableScrollOffset(start, laidOut.blockRange);
        }
        // Records the offset after any jump, since later moves are measured from this point and
        // offset.
        tableScrollerDrag_ = TableScrollerDrag{laidOut.blockRange, point.x(), start};
        tableOffsetDidChange();
        return true;
    }
    return false;
}

bool VeltoMacCanvasView::continueTableScrollerDrag(double x) {
    if (!tableScrollerDrag_) return false;
    // Looked up again for each move, as a new layout during the drag may have changed the frame or
    // removed it.
    const std::optional<TableViewportGeometry> geometry = tableViewportGeometry(tableScrollerDrag_->blockRange);
    if (!geometry) return false;
    const std::optional<TableScrollerGeometry> scroller = TableScrollerGeometry::of(*geometry);
    if (!scroller) return false;
    const double overflow = std::max(points(geometry->frame.width) - geometry->rect.width(), 0.0);
    const double travel = std::max(scroller->track.width() - scroller->thumb.width(), 1.0);
    // Measured from the start of the drag and not from the last move, so rounding does not add up
    // and a pointer that overshoots the end meets the thumb again on its way back. With an
    // overflow of 300 and a travel of 145, 29 points of pointer movement scroll 60.
    const int32_t delta = roundedInt32Units((x - tableScrollerDrag_->startX) * overflow / travel);
    setTableScrollOffset(clamped(tableScrollerDrag_->startOffset, delta, geometry->frame),
                         tableScrollerDrag_->blockRange);
    tableOffsetDidChange();
    refreshConstructControl();
    return true;
}

// Takes the same path as a wheel scroll but without the hit test, and returns the offset reached
// in points, which can be less than asked for.
double VeltoMacCanvasView::scrollTableForTesting(ByteRange blockRange, double delta) {
    const std::optional<TableViewportGeometry> geometry = tableViewportGeometry(blockRange);
    if (!geometry) return 0;
    const int32_t offset = clamped(geometry->offset, roundedInt32Units(delta), geometry->frame);
    setTableScrollOffset(offset, blockRange);
    tableOffsetDidChange();
    return points(offset);
}

double VeltoMacCanvasView::tableScrollOffsetForTesting(ByteRange blockRange) const {
    const std::optional<TableViewportGeometry> geometry = tableViewportGeometry(blockRange);
    return geometry ? points(geometry->offset) : 0;
}

std::optional<QRectF> VeltoMacCanvasView::tableScrollerTrackForTesting(ByteRange blockRange) const {
    const std::optional<TableViewportGeometry> geometry = tableViewportGeometry(blockRange);
    if (!geometry) return std::nullopt;
    const std::optional<TableScrollerGeometry> scroller = TableScrollerGeometry::of(*geometry);
    return scroller ? std::optional<QRectF>(scroller->track) : std::nullopt;
}

std::optional<QRectF> VeltoMacCanvasView::tableScrollerThumbForTesting(ByteRange blockRange) const {
    const std::optional<TableViewportGeometry> geometry = tableViewportGeometry(blockRange);
    if (!geometry) return std::nullopt;
    const std::optional<TableScrollerGeometry> scroller = TableScrollerGeometry::of(*geometry);
    return scroller ? std::optional<QRectF>(scroller->thumb) : std::nullopt;
}

} // namespace velto
