/*
 * Answers questions about the rich block a layout line stands for: its render, source range, caret
 * rectangle and failure. The block's kind is detected from the canvas's spans and rendered through
 * its measurer; the other queries build on that result and keep no state here. Line measures are
 * in layout units and are turned into points before the canvas's origin and top margin are added.
 */
#include "desktop/canvas/CanvasRichBlocks.hpp"

#include <QToolTip>

#include "desktop/canvas/CanvasFixedPoint.hpp"
#include "desktop/canvas/VeltoMacCanvasView.hpp"
#include "editor/layout/EditorLayout.hpp"

namespace velto::CanvasRichBlocks {

namespace {

using CanvasFixedPoint::points;

// The block span of a category that a line stands for.
const SyntaxSpan* blockSpan(const std::vector<SyntaxSpan>& spans, const EditorDisplayLine& line,
                            MarkdownKindCategory category) {
    // The range has to match exactly and spans with a role are skipped, so a span merely inside
    // the block does not count. The result points into `spans` and is valid only as long as that
    // vector is.
    for (const SyntaxSpan& span : spans)
        if (!span.role && span.range == line.blockRange && span.kind.category() == category) return &span;
    return nullptr;
}

} // namespace

VeltoMacRichBlocks::Rendered render(VeltoMacCanvasView& canvas, const VeltoMacRichBlocks::Kind& kind,
                                    const EditorDisplayLine& line) {
    // 65,536 units make one point, so a line width of 6,553,600 units gives 100 points.
    double width = points(line.width);
    // A bare picture's line is only as wide as the picture; it was rendered
    // at the width left at its depth.
    if (kind.kind == VeltoMacRichBlocks::Kind::Case::image)
        width = points(EditorLayout::availableWidth(CanvasFixedPoint::int32Units(canvas.columnWidth()),
                                                    CanvasFixedPoint::int32Units(canvas.themeDefinition().rhythm.indentStep),
                                                    line.indentDepth));
    return canvas.measurer().renderRichBlock(kind, width, line.blockRange.lowerBound);
}

std::optional<VeltoMacRichBlocks::Rendered> rendered(VeltoMacCanvasView& canvas, const EditorDisplayLine& line) {
    if (canvas.mode() == VeltoMacCanvasView::Mode::sourceCode || !canvas.editPath()) return std::nullopt;
    // As the line's drawing asks: the first block category the line stands for.
    for (const MarkdownKindCategory category :
         {MarkdownKindCategory::mathBlock, MarkdownKindCategory::fencedCodeBlock, MarkdownKindCategory::paragraph}) {
        const SyntaxSpan* block = blockSpan(canvas.spans(), line, category);
        if (!block) continue;
        const auto kind = canvas.measurer().richBlocks().detectKind(*block, canvas.spans(), *canvas.editPath()->source(),
                                                                    canvas.documentURL());
        // A matching block without a detected kind ends the search; the remaining categories are
        // not tried.
        if (!kind) return std::nullopt;
        return render(canvas, *kind, line);
    }
    return std::nullopt;
}

std::optional<ByteRange> range(VeltoMacCanvasView& canvas, const EditorDisplayLine& line) {
    // A fallback render counts as well, since only the presence of a result is tested.
    if (!rendered(canvas, line)) return std::nullopt;
    return line.sourceRange;
}

std::optional<QRectF> caretRect(VeltoMacCanvasView& canvas, const EditorDisplayLine& line, uint64_t caret) {
    const auto block = range(canvas, line);
    if (!block) return std::nullopt;
    const double width = canvas.themeDefinition().rhythm.caretWidth;
    // The caret has two places, the left edge at or before the block's start and the right edge
    // for any later offset. With a start of 40 and a width of 300 points, offset 40 gives the
    // origin and 41 the origin plus 300. The rectangle is then centred on that x.
    const double x = canvas.originX(line) + (caret <= block->lowerBound ? 0 : points(line.width));
    return QRectF(x - width / 2, canvas.topMargin() + points(line.y), width, points(line.height));
}

std::optional<RichBlockFailure> failureAt(VeltoMacCanvasView& canvas, uint64_t offset) {
    const auto& layout = canvas.layoutResult();
    if (!layout) return std::nullopt;
    for (const EditorDisplayLine& line : layout->lines) {
        // The upper bound is exclusive: for a line covering 10 to 20, offsets 10 and 19 match and
        // 20 does not. A matching line without a fallback lets the search go on.
        if (!(line.sourceRange.lowerBound <= offset && offset < line.sourceRange.upperBound)) continue;
        if (const auto block = rendered(canvas, line); block && block->fallback) return block->failure;
    }
    return std::nullopt;
}

bool showToolTip(VeltoMacCanvasView& canvas, QPointF point, QPoint globalPosition) {
    const std::optional<EditorDisplayLine> hit = canvas.line(point);
    if (!hit) return false;
    const QRectF box(canvas.originX(*hit), canvas.topMargin() + points(hit->y), points(hit->width),
                     points(hit->height));
    // Tested before rendering, so a point outside the line's own box costs no render and shows
    // nothing.
    if (!box.contains(point)) return false;
    const auto block = rendered(canvas, *hit);
    if (!block || !block->fallback) return false;
    const auto& failure = block->failure;
    if (!failure) return false;
    QToolTip::showText(globalPosition, QString::fromStdString(failure->message), &canvas);
    return true;
}

} // namespace velto::CanvasRichBlocks
