#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <cmath>
#include <limits>

#include "desktop/canvas/CanvasFixedPoint.hpp"
#include "desktop/canvas/CanvasRichBlocks.hpp"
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
    // The group of lines that may answer: those containing py, else those
    // with the greatest top above it, else those with the smallest top.
    // Within it the horizontally nearest wins, the first on a tie.
    const std::vector<EditorDisplayLine>& lines = layoutResult_->lines;
    bool contained = false;
    std::optional<int64_t> aboveTop;
    int64_t topmostTop = lines.front().y;
    for (const EditorDisplayLine& candidate : lines) {
        const double top = points(candidate.y);
        if (top <= py && py < top + points(candidate.height)) contained = true;
        if (top <= py && (!aboveTop || candidate.y > *aboveTop)) aboveTop = candidate.y;
        topmostTop = std::min(topmostTop, candidate.y);
    }
    auto inGroup = [&](const EditorDisplayLine& candidate) {
        const double top = points(candidate.y);
        if (contained) return top <= py && py < top + points(candidate.height);
        return candidate.y == (aboveTop ? *aboveTop : topmostTop);
    };
    const EditorDisplayLine* best = nullptr;
    double bestDistance = 0;
    for (const EditorDisplayLine& candidate : lines) {
        if (!inGroup(candidate)) continue;
        const double distance = distanceOf(candidate);
        if (!best || distance < bestDistance) {
            best = &candidate;
            bestDistance = distance;
        }
    }
    return *best;
}

std::optional<uint64_t> VeltoMacCanvasView::offset(QPointF point) const {
    if (!editPath_) return std::nullopt;
    const std::optional<EditorDisplayLine> hit = line(point);
    if (!hit) return std::nullopt;
    const MarkdownSource& source = *editPath_->source();
    const double x = point.x() - textOriginX(*hit);
    // Building a projection or a render creates the measurer on first use; nothing else changes.
    auto& self = const_cast<VeltoMacCanvasView&>(*this);
    // A rich block stands for its whole source: the point takes the nearer end.
    if (const auto block = CanvasRichBlocks::range(self, *hit))
        return x < points(hit->width) / 2 ? block->lowerBound : block->upperBound;
    const std::vector<ByteRange> concealed = concealedRanges();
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
