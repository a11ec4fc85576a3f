/*
 * Paints a flowchart whose positions are already settled: nodes, edge ends and subgraph frames all
 * come from the layout's frames, looked up by node id, and an id without a frame is skipped.
 * drawFlowchart is the way in. It paints the card in the image's own coordinates, then works back
 * to front under one painter scale, so that subgraph tints lie below edges and edges below nodes.
 * The helpers keep no state between calls.
 */
#include "desktop/rich/mermaid/MermaidFlowchartDrawing.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>

#include "desktop/rich/mermaid/MermaidDrawingPrimitives.hpp"
#include "desktop/text/VeltoAttributedLine.hpp"
#include "desktop/text/VeltoMacChrome.hpp"
#include "desktop/text/VeltoTextFrame.hpp"
#include "desktop/text/VeltoTextPainter.hpp"
#include "desktop/theme/VeltoColor.hpp"

namespace velto::MermaidRenderer {

namespace {

// How far an edge's drawing may reach beyond its two nodes' frames: its
// arrowhead and strokes up and down, its one-line label sideways.
constexpr double edgeReachX = 480;
// Both reaches are in layout units, as they widen unscaled frames. If arrowheads, strokes or
// labels grow, these must grow too, or an edge is dropped while part of it should still show.
constexpr double edgeReachY = 24;

// The union of the frames of each subgraph's nodes, outer subgraphs first,
// then by source position.
std::vector<std::pair<MermaidSubgraph, QRectF>> subgraphFrames(const FlowLayout& layout,
                                                               const std::vector<MermaidNode>& nodes) {
    std::vector<std::pair<MermaidSubgraph, QRectF>> frames;
    std::unordered_map<MermaidSubgraph, std::size_t> index;
    for (const auto& node : nodes) {
        auto frame = layout.frames.find(node.id);
        if (frame == layout.frames.end()) continue;
        for (const auto& subgraph : node.subgraphs) {
            // The candidate index is the vector's current size, so the emplace_back below must
            // follow each successful insertion to keep map and vector in step.
            auto [known, added] = index.try_emplace(subgraph, frames.size());
            if (added) {
                frames.emplace_back(subgraph, frame->second);
            } else {
                frames[known->second].second = frames[known->second].second.united(frame->second);
            }
        }
    }
    // Outer frames must be painted first, since the inner tints go on top. Subgraphs equal in both
    // keys keep the order in which the nodes first named them.
    std::stable_sort(frames.begin(), frames.end(), [](const auto& a, const auto& b) {
        if (a.first.depth != b.first.depth) return a.first.depth < b.first.depth;
        return a.first.sourceRange.location < b.first.sourceRange.location;
    });
    return frames;
}

void drawSubgraph(QPainter& painter, VeltoTextPainter& text, const VeltoTheme& theme, const MermaidSubgraph& subgraph,
                  const QRectF& rect) {
    double depth = static_cast<double>(subgraph.depth);
    // At depth 2 the outset is 13 + 4 * 2 = 21; after the drop of 3 the frame reaches 18 above its
    // nodes and 24 below.
    double outset = subgraphOutset + subgraphOutsetPerDepth * depth;
    QRectF frame = rect.adjusted(-outset, -outset, outset, outset).translated(0, subgraphDrop);
    fillAndStrokeRoundedRect(painter, frame, subgraphRadius,
                             colorAt(theme.accent, subgraphFillAlpha + subgraphFillAlphaPerDepth * depth),
                             colorAt(theme.accent, subgraphStrokeAlpha), 1);
    VeltoTextAttributes attributes;
    attributes.font = theme.bodyFont(9.5, VeltoFontWeight::semibold);
    attributes.foreground = VeltoColors::qColor(theme.mutedText);
    VeltoAttributedLine title;
    title.append(subgraph.title, attributes);
    VeltoTextFrame::drawAtPoint(title, text, QPointF(frame.left() + 8, frame.top() + 3));
}

bool isVertical(MermaidDirection direction) {
    return direction == MermaidDirection::topDown || direction == MermaidDirection::bottomUp;
}

void drawEdge(QPainter& painter, VeltoTextPainter& text, const VeltoTheme& theme, const MermaidEdge& edge,
              const QRectF& from, const QRectF& to, MermaidDirection direction) {
    QPointF start;
    QPointF end;
    QPointF control1;
    QPointF control2;
    if (isVertical(direction)) {
        // The sides are chosen by where the nodes lie, not by the diagram's direction, so an edge
        // running back up a top-down chart leaves by the top and enters by the bottom. Equal
        // centres count as upwards.
        bool downwards = from.center().y() < to.center().y();
        start = QPointF(from.center().x(), downwards ? from.bottom() : from.top());
        end = QPointF(to.center().x(), downwards ? to.top() : to.bottom());
        // Both control points sit at half height, so the curve leaves and arrives vertically: from
        // (50, 40) to (150, 100) they are (50, 70) and (150, 70).
        double m = (start.y() + end.y()) / 2;
        control1 = QPointF(start.x(), m);
        control2 = QPointF(end.x(), m);
    } else {
        bool rightwards = from.center().x() < to.center().x();
        start = QPointF(rightwards ? from.right() : from.left(), from.center().y());
        end = QPointF(rightwards ? to.left() : to.right(), to.center().y());
        // The same construction with the axes swapped, so the curve leaves and arrives
        // horizontally.
        double m = (start.x() + end.x()) / 2;
        control1 = QPointF(m, start.y());
        control2 = QPointF(m, end.y());
    }
    QPainterPath curve(start);
    curve.cubicTo(control1, control2, end);
    double width = edge.style == MermaidEdgeStyle::thick ? thickEdgeWidth : edgeWidth;
    double dash = edge.style == MermaidEdgeStyle::dotted ? dottedEdgeDash : 0;
    painter.strokePath(curve, diagramPen(colorAt(theme.mutedText, edgeAlpha), width, dash, dash));
    if (edge.arrow) drawArrowhead(painter, VeltoColors::qColor(theme.mutedText), end, start);
    // The midpoint of the straight line between the ends is also the curve's own middle, because
    // the control points are symmetric about it; the label therefore sits on the curve.
    if (edge.label && !edge.label->empty()) drawEdgeLabel(text, *edge.label, theme, (start + end) / 2);
}

QPainterPath outline(MermaidNodeShape shape, const QRectF& r) {
    QPainterPath path;
    switch (shape) {
    case MermaidNodeShape::rectangle:
    case MermaidNodeShape::rounded:
    case MermaidNodeShape::stadium: {
        // Rounded and stadium nodes both ask for half the height, 20 for a node 40 high, and come
        // out alike; a rectangle asks for the fixed 7.
        double radius = VeltoMacChrome::clampedRadius(
            r, shape == MermaidNodeShape::rectangle ? rectangleRadius : r.height() / 2);
        path.addRoundedRect(r, radius, radius);
        break;
    }
    case MermaidNodeShape::decision:
        // The diamond's corners are the midpoints of the frame's sides, which is where drawEdge
        // attaches its curves.
        path.moveTo(r.center().x(), r.top());
        path.lineTo(r.right(), r.center().y());
        path.lineTo(r.center().x(), r.bottom());
        path.lineTo(r.left(), r.center().y());
        path.closeSubpath();
        break;
    case MermaidNodeShape::circle:
        path.addEllipse(r);
        break;
    }
    return path;
}

void drawNode(QPainter& painter, VeltoTextPainter& text, const VeltoTheme& theme, const MermaidNode& node,
              const QRectF& r) {
    QPainterPath path = outline(node.shape, r);
    // The fill goes first, or it would cover the inner half of the outline.
    painter.fillPath(path, VeltoColors::qColor(theme.elevatedSurface));
    painter.strokePath(path, diagramPen(colorAt(theme.accent, nodeStrokeAlpha), nodeStrokeWidth));
    // A diamond narrows away from its middle, so its label gets less width: 72 of a node 120 wide,
    // against 100 in the other shapes.
    double insetX = node.shape == MermaidNodeShape::decision ? decisionLabelInset : nodeLabelInset;
    QRectF textRect = r.adjusted(insetX, nodeLabelInsetY, -insetX, -nodeLabelInsetY);
    VeltoTextAttributes attributes;
    attributes.font = theme.bodyFont(13, VeltoFontWeight::semibold);
    attributes.foreground = VeltoColors::qColor(theme.text);
    VeltoAttributedLine label;
    label.append(node.label, attributes);
    label.setParagraphStyle({VeltoParagraphStyle::LineBreak::truncatingTail, VeltoParagraphStyle::Alignment::centered});
    VeltoTextFrame(label, textRect.width()).draw(text, textRect, VeltoTextFrame::Fit::wholeLines);
}

} // namespace

bool drawFlowchart(QPainter& painter, VeltoTextPainter& text, const std::function<bool()>& isCancelled,
                   const VeltoTheme& theme, const FlowLayout& layout, const std::vector<MermaidNode>& nodes,
                   const std::vector<MermaidEdge>& edges, MermaidDirection direction, const QRectF& rect) {
    // An empty function must be tested before the call, as calling it would throw.
    auto cancelled = [&] { return isCancelled && isCancelled(); };
    if (cancelled()) return false;
    drawBackgroundCard(painter, theme, rect);

    // Saved ahead of the scale, and restored on each way out below, so the caller gets its own
    // transform back.
    painter.save();
    painter.scale(layout.scale, layout.scale);
    for (const auto& [subgraph, frame] : subgraphFrames(layout, nodes)) drawSubgraph(painter, text, theme, subgraph, frame);

    // Only what the paint event can show is drawn: a diagram taller than the
    // view costs what its visible part costs.
    const std::optional<QRectF> area = paintableArea(painter);
    for (std::size_t i = 0; i < edges.size(); ++i) {
        // Leaving just this loop is enough: the node loop asks again at index 0 and does the
        // restoring there.
        if (i % cancellationStride == 0 && cancelled()) break;
        auto from = layout.frames.find(edges[i].from);
        auto to = layout.frames.find(edges[i].to);
        if (from == layout.frames.end() || to == layout.frames.end()) continue;
        // The curve stays inside the union of the two frames, since its ends and control points
        // do; just the head, stroke and label need the extra reach.
        if (!mayShow(painter, area, from->second.united(to->second).adjusted(-edgeReachX, -edgeReachY, edgeReachX, edgeReachY)))
            continue;
        drawEdge(painter, text, theme, edges[i], from->second, to->second, direction);
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (i % cancellationStride == 0 && cancelled()) {
            painter.restore();
            return false;
        }
        // The margin of 4 covers the outline, half of whose 1.4 width falls outside the frame.
        auto frame = layout.frames.find(nodes[i].id);
        if (frame != layout.frames.end() && mayShow(painter, area, frame->second.adjusted(-4, -4, 4, 4)))
            drawNode(painter, text, theme, nodes[i], frame->second);
    }
    painter.restore();
    // Asked once more, so that a cancellation after the last stride check still yields false.
    return !cancelled();
}

} // namespace velto::MermaidRenderer
