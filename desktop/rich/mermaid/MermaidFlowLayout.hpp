#pragma once

#include <QRectF>
#include <QSizeF>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "desktop/rich/MermaidRenderLimits.hpp"
#include "markdown/mermaid/MermaidDiagram.hpp"
#include "markdown/rich/RichContentWorkGuard.hpp"

namespace velto {

namespace MermaidRenderer {

// A laid-out flowchart. Frames are in unscaled canvas points, y downwards.
struct FlowLayout {
    QSizeF size;  // the canvas times `scale`
    double scale = 1; // in (0, 1]
    std::unordered_map<std::string, QRectF> frames; // by node id
    std::vector<std::vector<std::string>> layers;    // layer 0 first, each in its final order

    friend bool operator==(const FlowLayout&, const FlowLayout&) = default;
};

inline constexpr double flowNodeWidth = 150;
inline constexpr double flowNodeHeight = 56;
inline constexpr double flowNodeGap = 26;  // between neighbouring boxes of one layer
inline constexpr double flowLayerGap = 78; // between two layers
inline constexpr double flowMargin = 28;   // on each side
inline constexpr int64_t flowScratchPerNode = 320;
inline constexpr int64_t flowScratchPerEdge = 192;

// Every node in a layer, the members of a cycle sharing one: a component's
// layer is the longest path reaching it. Within a layer, nodes keep the
// node list's order, a cycle's members together at its first member's
// place. Edges with an unknown end are ignored. Empty without nodes or when
// the guard says stop (asked before each search start and each component).
std::vector<std::vector<std::string>> flowchartLayers(const std::vector<MermaidNode>& nodes,
                                                      const std::vector<MermaidEdge>& edges,
                                                      RichContentWorkGuard& work);

// Reserves the scratch estimate (kept by the guard), layers the nodes and
// places same-sized boxes, each layer centred, shrunk to `maximumWidth` and
// never enlarged. None when the reservation is refused, there are no nodes,
// the guard says stop, a canvas side is past the output limit or the scale
// is below the legible minimum.
std::optional<FlowLayout> flowchartLayout(MermaidDirection direction, const std::vector<MermaidNode>& nodes,
                                          const std::vector<MermaidEdge>& edges,
                                          const MermaidRenderLimits& renderLimits, RichContentWorkGuard& work,
                                          double maximumWidth);

} // namespace MermaidRenderer

} // namespace velto
