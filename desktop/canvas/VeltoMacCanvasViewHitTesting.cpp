#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <cmath>
#include <limits>

#include "desktop/canvas/CanvasFixedPoint.hpp"
#include "desktop/canvas/VeltoMacTextBoundaries.hpp"
#include "desktop/text/VeltoMacInlineText.hpp"

namespace velto {

// Hit testing: the laid-out line under a point and the source offset the
// point stands for, and task items taken as whole lines.

namespace {

using CanvasFixedPoint::points;

// How far the task-line questions read either way.
constexpr uint64_t taskLineLimit = 65536;

} // namespace

std::optional<EditorDisplayLine> VeltoMacCanvasView::line(QPointF point) const {
    if (!layoutResult_ || layoutResult_->lines.empty()) return std::nullopt;
    const double py = point.y() - topMargin();
    const double px = point.x();

    // Horizontal distance from the point; a line scrolled out of its wide
    // table's viewport is as far as can be.
    auto distanceOf = [&](const EditorDisplayLine& candidate) {
        double left = originX(candidate);
        double right = left + points(candidate.width);
        if (const auto table = tableViewportGeometry(candidate.blockRange);
            table && table->frame.viewportWidth < table->frame.width) {
            left = std::max(left, table->rect.left());
            right = std::min(right, table->rect.right());
            if (right <= left) return std::numeric_limits<double>::max();
        }
        return px < left ? left - px : px > right ? px - right : 0;
    };
    // Distances are measured only where two lines compete.
    struct Candidate {
        const EditorDisplayLine* line = nullptr;
        double top = 0;
        std::optional<double> distance;
    };
    auto nearer = [&](const EditorDisplayLine& candidate, Candidate& held, std::optional<double>& distance) {
        if (!held.distance) held.distance = distanceOf(*held.line);
        if (!distance) distance = distanceOf(candidate);
        return *distance < *held.distance;
    };
    Candidate containing; // holds py; the nearest, the first on a tie
    Candidate above;      // the lowest top at or above py
    Candidate topmost;    // the highest top
    for (const EditorDisplayLine& candidate : layoutResult_->lines) {
        const double top = points(candidate.y);
        const double bottom = top + points(candidate.height);
        std::optional<double> distance;
        if (top <= py && py < bottom && (!containing.line || nearer(candidate, containing, distance)))
            containing = {&candidate, top, distance};
        if (top <= py && (!above.line || top > above.top || (top == above.top && nearer(candidate, above, distance))))
            above = {&candidate, top, distance};
        if (!topmost.line || top < topmost.top || (top == topmost.top && nearer(candidate, topmost, distance)))
            topmost = {&candidate, top, distance};
    }
    if (containing.line) return *containing.line;
    if (above.line) return *above.line;
    return *topmost.line;
}

std::optional<uint64_t> VeltoMacCanvasView::offset(QPointF point) const {
    if (!editPath_) return std::nullopt;
    const std::optional<EditorDisplayLine> hit = line(point);
    if (!hit) return std::nullopt;
    const MarkdownSource& source = *editPath_->source();
    const std::vector<ByteRange> concealed = concealedRanges();
    const double x = point.x() - originX(*hit);
    // Building a projection creates the measurer on first use; nothing else changes.
    auto& self = const_cast<VeltoMacCanvasView&>(*this);
    const std::optional<VeltoMacTextProjection> projection = self.textProjection(*hit, concealed);

    if (x <= 0 && projection) return projection->sourceMap.sourceOffset(0, source);
    if (x > 0 && projection) {
        const std::size_t index =
            projection->textLine.stringIndexForPosition(CanvasFixedPoint::int64Units(x));
        if (index <= projection->attributed.text().size())
            return projection->sourceMap.sourceOffset(static_cast<std::ptrdiff_t>(index), source);
    }
    return offsetByMeasuring(*hit, x);
}

uint64_t VeltoMacCanvasView::offsetByMeasuring(const EditorDisplayLine& line, double x) const {
    if (!editPath_) return line.sourceRange.lowerBound;
    const MarkdownSource& source = *editPath_->source();
    const std::vector<ByteRange> visible = VeltoMacInlineText::uncoveredRanges(line.sourceRange, concealedRanges());
    if (x <= 0) return visible.empty() ? line.sourceRange.lowerBound : visible.front().lowerBound;
    // Measuring creates the measurer on first use; nothing else changes.
    const VeltoMacTextMeasurer& textMeasurer = const_cast<VeltoMacCanvasView&>(*this).measurer();
    std::optional<uint64_t> lastEnd;
    double sum = 0;
    for (const ByteRange& piece : visible) {
        for (const EditorInlineRun& run : runTable_.runs(piece, source)) {
            for (uint64_t start = run.range.lowerBound; start < run.range.upperBound;) {
                const uint64_t end = std::min(nextScalarStart(start), run.range.upperBound);
                if (end <= start) break;
                const double width = points(textMeasurer.width({start, end}, source, line.style, run.style));
                if (x < sum + width / 2) return start;
                sum += width;
                lastEnd = end;
                start = end;
            }
        }
    }
    return lastEnd.value_or(line.sourceRange.lowerBound);
}

uint64_t VeltoMacCanvasView::selectionEdgeOffset(uint64_t hit, QPointF point) const {
    if (mode_ == Mode::sourceCode || !editPath_) return hit;
    const std::optional<ListBadge> badge = taskBadge(point.y());
    if (!badge) return hit;
    const auto& task = std::get<ListBadgeTask>(badge->kind);
    if (!task.markerRange) return hit;
    const std::optional<EditorDisplayLine> under = line(point);
    if (!under || !(originX(*under) > point.x())) return hit;
    const VeltoMacTextBoundaries boundaries(*editPath_->source());
    const std::optional<ByteRange> range = boundaries.lineRange(task.markerRange->lowerBound, taskLineLimit);
    return range ? range->lowerBound : hit;
}

std::optional<ByteRange> VeltoMacCanvasView::taskLineRange(QPointF point) const {
    if (mode_ == Mode::sourceCode || !editPath_) return std::nullopt;
    const std::optional<ListBadge> badge = taskBadge(point.y());
    if (!badge) return std::nullopt;
    const auto& task = std::get<ListBadgeTask>(badge->kind);
    if (!task.markerRange) return std::nullopt;
    const VeltoMacTextBoundaries boundaries(*editPath_->source());
    return boundaries.lineRange(task.markerRange->lowerBound, taskLineLimit);
}

bool VeltoMacCanvasView::caretIsInsideConcealedMarkdown(EditorSelection selection) const {
    if (mode_ != Mode::rendered || !selection.isCaret()) return false;
    const uint64_t caret = selection.focus;
    return std::ranges::any_of(concealedRanges(), [caret](ByteRange range) {
        return range.lowerBound < caret && caret < range.upperBound;
    });
}

} // namespace velto
