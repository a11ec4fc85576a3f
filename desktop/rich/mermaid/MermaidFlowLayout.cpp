/*
 * Places a flowchart's boxes by first folding every cycle into one component and then layering the
 * components by longest path. flowchartLayout reserves its scratch, has flowchartLayers run the
 * two graph searches and the levelling, then sizes the canvas and sets out the boxes. Nodes are
 * handled as indices into the node list, and the smallest index in a component is its key, which
 * makes the result depend on input order alone. A stop from the guard comes back as an empty or
 * absent result.
 */
#include "desktop/rich/mermaid/MermaidFlowLayout.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <queue>
#include <string_view>
#include <utility>

#include "markdown/base/SaturatingArithmetic.hpp"

namespace velto::MermaidRenderer {

namespace {

using Adjacency = std::vector<std::vector<std::size_t>>;

// Nodes in the order their depth-first searches finish, following edges
// forwards; empty when the guard says stop.
std::optional<std::vector<std::size_t>> finishingOrder(const Adjacency& outgoing, RichContentWorkGuard& work) {
    std::size_t n = outgoing.size();
    std::vector<bool> visited(n, false);
    std::vector<std::size_t> finish;
    finish.reserve(n);
    std::vector<std::pair<std::size_t, std::size_t>> stack;
    for (std::size_t start = 0; start < n; ++start) {
        if (visited[start]) continue;
        if (work.shouldStop()) return std::nullopt;
        visited[start] = true;
        stack.assign(1, {start, 0});
        while (!stack.empty()) {
            auto& [v, k] = stack.back();
            if (k < outgoing[v].size()) {
                // The edge position is advanced before anything is pushed: growing the stack can
                // move its entries and leave v and k dangling. They are fetched anew on the next
                // round.
                std::size_t w = outgoing[v][k++];
                if (!visited[w]) {
                    // Marked when pushed, not when finished, so a cycle or a repeated edge cannot
                    // put a node on the stack twice.
                    visited[w] = true;
                    stack.emplace_back(w, 0);
                }
            } else {
                finish.push_back(v);
                stack.pop_back();
            }
        }
    }
    return finish;
}

struct Components {
    std::vector<std::size_t> of;                // component of each node
    std::vector<std::vector<std::size_t>> members; // sorted node indices; the key is the first
};

// Strongly connected components, walking edges backwards in reverse
// finishing order; none when the guard says stop.
std::optional<Components> components(const Adjacency& incoming, const std::vector<std::size_t>& finish,
                                     RichContentWorkGuard& work) {
    // Stands for a node without a component yet, so the component table also serves as the record
    // of visited nodes.
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    Components result;
    result.of.assign(incoming.size(), none);
    std::vector<std::size_t> stack;
    // Starting from the last to finish means that predecessors outside the component already have
    // a number, so the backward walk stays within its cycle. With the order 3, 2, 1, 0 above, the
    // components are {0}, {1, 2} and {3}.
    for (auto it = finish.rbegin(); it != finish.rend(); ++it) {
        if (result.of[*it] != none) continue;
        if (work.shouldStop()) return std::nullopt;
        std::size_t c = result.members.size();
        result.of[*it] = c;
        stack.assign(1, *it);
        std::vector<std::size_t> members;
        while (!stack.empty()) {
            std::size_t x = stack.back();
            stack.pop_back();
            members.push_back(x);
            for (auto y = incoming[x].rbegin(); y != incoming[x].rend(); ++y) {
                if (result.of[*y] == none) {
                    result.of[*y] = c;
                    stack.push_back(*y);
                }
            }
        }
        // Puts the smallest index first, which the key relies on, and makes the order of the walk
        // irrelevant.
        std::sort(members.begin(), members.end());
        result.members.push_back(std::move(members));
    }
    return result;
}

// The longest path to each component from one without predecessors, by
// Kahn's algorithm taking the smallest key first. Keys are unique, so a
// heap gives the order a queue re-sorted after every append would.
std::vector<std::size_t> levels(const Components& parts, const std::vector<std::pair<std::size_t, std::size_t>>& links) {
    std::size_t count = parts.members.size();
    std::vector<std::vector<std::size_t>> successors(count);
    for (auto [a, b] : links) {
        // A link within one component is dropped; it would keep that component's count above 0,
        // and it would never be queued.
        if (a != b) successors[a].push_back(b);
    }
    auto key = [&](std::size_t c) { return parts.members[c].front(); };
    auto byKey = [&](std::size_t a, std::size_t b) { return key(a) < key(b); };
    std::vector<std::size_t> inDegree(count, 0);
    for (auto& list : successors) {
        // Sorting brings repeated successors together, as unique removes neighbours only. The
        // counts are taken after that, so each matches the number of times it is lowered below.
        std::sort(list.begin(), list.end(), byKey);
        list.erase(std::unique(list.begin(), list.end()), list.end());
        for (std::size_t s : list) ++inDegree[s];
    }
    using Entry = std::pair<std::size_t, std::size_t>; // key, component
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    for (std::size_t c = 0; c < count; ++c) {
        if (inDegree[c] == 0) queue.emplace(key(c), c);
    }
    std::vector<std::size_t> level(count, 0);
    while (!queue.empty()) {
        std::size_t c = queue.top().second;
        queue.pop();
        for (std::size_t s : successors[c]) {
            // A component is queued only when its last predecessor is done, so its level is final
            // by then. With links 0-1, 1-2 and 0-2, component 2 first gets 1 and then 2.
            level[s] = std::max(level[s], level[c] + 1);
            if (--inDegree[s] == 0) queue.emplace(key(s), s);
        }
    }
    return level;
}

// The length of `count` items of `extent` with `gap` between neighbours.
double span(std::size_t count, double extent, double gap) {
    double n = static_cast<double>(count);
    return n * extent + (n - 1) * gap;
}

bool isVertical(MermaidDirection direction) {
    return direction == MermaidDirection::topDown || direction == MermaidDirection::bottomUp;
}

} // namespace

std::vector<std::vector<std::string>> flowchartLayers(const std::vector<MermaidNode>& nodes,
                                                      const std::vector<MermaidEdge>& edges,
                                                      RichContentWorkGuard& work) {
    if (nodes.empty()) return {};
    // The keys view the ids inside the node list, so the list must outlive the map unchanged. With
    // a repeated id the first node keeps the entry and receives the edges.
    std::unordered_map<std::string_view, std::size_t> index;
    index.reserve(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) index.emplace(nodes[i].id, i);

    Adjacency outgoing(nodes.size());
    Adjacency incoming(nodes.size());
    std::vector<std::pair<std::size_t, std::size_t>> known; // (from, to) of edges with both ends known
    known.reserve(edges.size());
    for (const auto& edge : edges) {
        auto from = index.find(edge.from);
        auto to = index.find(edge.to);
        if (from == index.end() || to == index.end()) continue;
        outgoing[from->second].push_back(to->second);
        incoming[to->second].push_back(from->second);
        known.emplace_back(from->second, to->second);
    }

    auto finish = finishingOrder(outgoing, work);
    if (!finish) return {};
    auto parts = components(incoming, *finish, work);
    if (!parts) return {};

    // Rewrites each link in place from node indices to component numbers, the form levels expects.
    for (auto& link : known) link = {parts->of[link.first], parts->of[link.second]};
    auto level = levels(*parts, known);

    // There is at least one node here and so at least one component, which makes the dereference
    // valid.
    std::size_t layerCount = *std::max_element(level.begin(), level.end()) + 1;
    std::vector<std::vector<std::string>> layers(layerCount);
    // Components were numbered in discovery order; take them by key.
    std::vector<std::size_t> order(parts->members.size());
    for (std::size_t c = 0; c < order.size(); ++c) order[c] = c;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return parts->members[a].front() < parts->members[b].front(); });
    // Taken by key, a cycle of nodes 1 and 3 sharing a layer with node 2 gives the order 1, 3, 2.
    for (std::size_t c : order) {
        for (std::size_t member : parts->members[c]) layers[level[c]].push_back(nodes[member].id);
    }
    return layers;
}

std::optional<FlowLayout> flowchartLayout(MermaidDirection direction, const std::vector<MermaidNode>& nodes,
                                          const std::vector<MermaidEdge>& edges,
                                          const MermaidRenderLimits& renderLimits, RichContentWorkGuard& work,
                                          double maximumWidth) {
    constexpr int64_t largest = std::numeric_limits<int64_t>::max();
    // Ten nodes and twelve edges ask for 3200 + 2304 = 5504. The sums saturate instead of
    // wrapping, and a saturated total is refused below without asking the guard.
    int64_t scratch =
        saturatingAdd(saturatingMultiply(static_cast<int64_t>(std::min<std::size_t>(nodes.size(), largest)),
                                         flowScratchPerNode),
                      saturatingMultiply(static_cast<int64_t>(std::min<std::size_t>(edges.size(), largest)),
                                         flowScratchPerEdge));
    if (scratch == largest || !work.reserveScratch(scratch)) return std::nullopt;

    auto layers = flowchartLayers(nodes, edges, work);
    if (layers.empty() || work.shouldStop()) return std::nullopt;

    std::size_t layerCount = layers.size();
    std::size_t widest = 1;
    for (const auto& layer : layers) widest = std::max(widest, layer.size());
    bool vertical = isVertical(direction);
    // Layers follow one another along the direction of flow and boxes of a layer lie across it, so
    // the two extents swap with the direction. Top down, two layers with at most three boxes need
    // 502 + 56 = 558 by 190 + 56 = 246.
    double width = vertical ? span(widest, flowNodeWidth, flowNodeGap) + 2 * flowMargin
                            : span(layerCount, flowNodeWidth, flowLayerGap) + 2 * flowMargin;
    double height = vertical ? span(layerCount, flowNodeHeight, flowLayerGap) + 2 * flowMargin
                             : span(widest, flowNodeHeight, flowNodeGap) + 2 * flowMargin;
    double limit = renderLimits.maximumOutputDimension;
    // The limit applies to the canvas before shrinking, so a chart beyond it is refused even if it
    // would fit once scaled.
    if (!std::isfinite(width) || !std::isfinite(height) || !(width <= limit) || !(height <= limit)) {
        return std::nullopt;
    }
    double available = maximumWidth >= 1 ? maximumWidth : 1; // NaN counts as less than 1
    // For a canvas 558 wide and 279 available the scale is 0.5, giving a size of 279 by 123. The
    // frames below stay unscaled.
    double scale = std::min(1.0, available / std::max(width, 1.0));
    if (!(renderLimits.minimumLegibleScale <= scale)) return std::nullopt;

    FlowLayout layout;
    layout.size = QSizeF(width * scale, height * scale);
    layout.scale = scale;
    layout.frames.reserve(nodes.size());
    bool reversed = direction == MermaidDirection::bottomUp || direction == MermaidDirection::rightLeft;
    for (std::size_t l = 0; l < layerCount; ++l) {
        if (work.shouldStop()) return std::nullopt;
        const auto& layer = layers[l];
        // Only the position is mirrored: of three reversed layers, layer 0 takes place 2, while
        // the returned layer list keeps its order.
        double position = static_cast<double>(reversed ? layerCount - 1 - l : l);
        // Half the room the layer leaves free, past the margin. A single box on the 558 canvas
        // starts at 0.5 * (502 - 150) + 28 = 204, so its middle is at 279.
        double across = 0.5 * (vertical ? (width - 2 * flowMargin) - span(layer.size(), flowNodeWidth, flowNodeGap)
                                        : (height - 2 * flowMargin) - span(layer.size(), flowNodeHeight, flowNodeGap)) +
                        flowMargin;
        for (std::size_t j = 0; j < layer.size(); ++j) {
            double step = static_cast<double>(j);
            QPointF origin = vertical
                                 ? QPointF(across + step * (flowNodeWidth + flowNodeGap),
                                           position * (flowNodeHeight + flowLayerGap) + flowMargin)
                                 : QPointF(position * (flowNodeWidth + flowLayerGap) + flowMargin,
                                           across + step * (flowNodeHeight + flowNodeGap));
            // A repeated id keeps the frame it got first.
            layout.frames.emplace(layer[j], QRectF(origin, QSizeF(flowNodeWidth, flowNodeHeight)));
        }
    }
    // Moved only now, because the loop above reads the layers by reference.
    layout.layers = std::move(layers);
    return layout;
}

} // namespace velto::MermaidRenderer
