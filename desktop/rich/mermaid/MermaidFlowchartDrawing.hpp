#pragma once

#include <QRectF>

#include <functional>
#include <vector>

#include "desktop/rich/mermaid/MermaidFlowLayout.hpp"
#include "desktop/theme/VeltoTheme.hpp"
#include "markdown/mermaid/MermaidDiagram.hpp"

class QPainter;

namespace velto {
class VeltoTextPainter;
}

namespace velto::MermaidRenderer {

inline constexpr double subgraphOutset = 13;       // plus 4 per level of depth
inline constexpr double subgraphOutsetPerDepth = 4;
inline constexpr double subgraphDrop = 3;
inline constexpr double subgraphRadius = 10;
inline constexpr double subgraphFillAlpha = 0.035; // plus 0.018 per level of depth
inline constexpr double subgraphFillAlphaPerDepth = 0.018;
inline constexpr double subgraphStrokeAlpha = 0.34;
inline constexpr double edgeAlpha = 0.78;
inline constexpr double edgeWidth = 1.4;
inline constexpr double thickEdgeWidth = 2.4;
inline constexpr double dottedEdgeDash = 4;
inline constexpr double nodeStrokeAlpha = 0.72;
inline constexpr double nodeStrokeWidth = 1.4;
inline constexpr double rectangleRadius = 7;
inline constexpr double nodeLabelInset = 10;  // horizontally; 24 for a decision
inline constexpr double decisionLabelInset = 24;
inline constexpr double nodeLabelInsetY = 17;

// Paints a laid-out flowchart into `rect`, the image's rectangle: the
// background card in image points, then, scaled by the layout's factor,
// subgraph frames (outer first), edges and nodes. Asks `isCancelled` before
// drawing and before every 256th edge and node: cancelled before drawing,
// nothing is drawn; during the edges, the nodes come next; during the
// nodes, the painter is restored and the answer is false. Otherwise the
// answer is that the render was not cancelled meanwhile. Text goes through
// `text`, which draws on the same painter.
bool drawFlowchart(QPainter& painter, VeltoTextPainter& text, const std::function<bool()>& isCancelled,
                   const VeltoTheme& theme, const FlowLayout& layout, const std::vector<MermaidNode>& nodes,
                   const std::vector<MermaidEdge>& edges, MermaidDirection direction, const QRectF& rect);

} // namespace velto::MermaidRenderer
