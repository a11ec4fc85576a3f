/*
 * Checks how flowchart nodes are put into layers, given frames and scaled to fit, and when a
 * layout is refused. Small builders turn ids and pairs into nodes and edges, and a work guard
 * carries both the cancellation callback and the scratch budget into each call. A table fixes
 * exact coordinates for small graphs. Further tests cover cycles, the scratch reservation and a
 * stop at each checkpoint. The last one compares the layers of random graphs with a slower,
 * independent computation in this file.
 */
#include "desktop/rich/mermaid/MermaidFlowLayout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "desktop/tests/rich/MermaidTestSupport.hpp"

namespace velto {
namespace {

using MermaidRenderer::FlowLayout;
using Layers = std::vector<std::vector<std::string>>;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// The id doubles as the label. The position in the list matters, because the layers are ordered by
// it and not by the id's text.
std::vector<MermaidNode> nodesOf(const std::vector<std::string>& ids) {
    std::vector<MermaidNode> nodes;
    for (const auto& id : ids) nodes.push_back(MermaidNode{id, id, MermaidNodeShape::rectangle, {}, {}});
    return nodes;
}

// Pairs are passed on unfiltered, so unknown ends, self-loops and repeats reach the layout as
// given.
std::vector<MermaidEdge> edgesOf(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::vector<MermaidEdge> edges;
    for (const auto& [from, to] : pairs) edges.push_back(MermaidEdge{from, to, std::nullopt, {}, true, {}});
    return edges;
}

// The default budget of 2^30 bytes is far above what these graphs reserve, so scratch causes a
// refusal only where a test passes a small limit.
RichContentWorkGuard guardWith(std::function<bool()> cancellation = {}, int64_t scratchLimit = 1 << 30) {
    return testing::mermaidGuard(std::move(cancellation), scratchLimit);
}

MermaidRenderLimits limitsOf(double maximumOutputDimension, double minimumLegibleScale) {
    return testing::mermaidLimits(maximumOutputDimension, minimumLegibleScale);
}

std::vector<std::string> letters(int count) {
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) ids.push_back("n" + std::to_string(i));
    return ids;
}

// What a successful layout must give. The canvas and the origins are both in unscaled units; the
// scale is applied to the reported size alone.
struct Expected {
    Layers layers;
    QSizeF canvas; // unscaled
    std::map<std::string, QPointF> origins; // the frames checked
    double scale = 1;
};

// One row of the table. An empty expected value means the layout must be refused.
struct LayoutCase {
    const char* name;
    std::vector<std::string> nodes;
    std::vector<std::pair<std::string, std::string>> edges;
    MermaidDirection direction = MermaidDirection::topDown;
    double maximumWidth = infinity;
    double maximumOutputDimension = 8192;
    double minimumLegibleScale = 0.1;
    std::optional<Expected> expected;
};

TEST(MermaidFlowLayoutTest, LaysOutTheTableOfCases) {
    using enum MermaidDirection;
    // Sixty nodes side by side take 60 x 150 + 59 x 26 + 56 = 10590. Against 8192 that is refused
    // although a scale of 0.77 would still be above the legible minimum, so the output limit is
    // not met by shrinking. A limit of exactly 10590 is accepted.
    std::vector<std::string> wide = letters(60);
    std::map<std::string, QPointF> oneNode{{"A", {28, 28}}};
    // A node is 150 by 56, the margin is 28 on each side, layers are 78 apart and neighbours in a
    // layer 26 apart. So one node needs 206 by 112, and a chain of three going down needs 3 x 56 +
    // 2 x 78 + 56 = 380 in height. Up and left mirror the layer positions but keep the layer
    // lists. A shorter layer is centred: a single node over three starts at 28 + 176 = 204.
    std::vector<LayoutCase> cases{
        {"no nodes", {}, {}, topDown, infinity, 8192, 0.1, std::nullopt},
        {"one node, down", {"A"}, {}, topDown, infinity, 8192, 0.1, Expected{{{"A"}}, {206, 112}, oneNode}},
        {"one node, up", {"A"}, {}, bottomUp, infinity, 8192, 0.1, Expected{{{"A"}}, {206, 112}, oneNode}},
        {"one node, right", {"A"}, {}, leftRight, infinity, 8192, 0.1, Expected{{{"A"}}, {206, 112}, oneNode}},
        {"one node, left", {"A"}, {}, rightLeft, infinity, 8192, 0.1, Expected{{{"A"}}, {206, 112}, oneNode}},
        {"chain down", {"A", "B", "C"}, {{"A", "B"}, {"B", "C"}}, topDown, infinity, 8192, 0.1,
         Expected{{{"A"}, {"B"}, {"C"}}, {206, 380}, {{"A", {28, 28}}, {"B", {28, 162}}, {"C", {28, 296}}}}},
        {"chain up", {"A", "B", "C"}, {{"A", "B"}, {"B", "C"}}, bottomUp, infinity, 8192, 0.1,
         Expected{{{"A"}, {"B"}, {"C"}}, {206, 380}, {{"A", {28, 296}}, {"B", {28, 162}}, {"C", {28, 28}}}}},
        {"chain right", {"A", "B", "C"}, {{"A", "B"}, {"B", "C"}}, leftRight, infinity, 8192, 0.1,
         Expected{{{"A"}, {"B"}, {"C"}}, {662, 112}, {{"A", {28, 28}}, {"B", {256, 28}}, {"C", {484, 28}}}}},
        {"chain left", {"A", "B", "C"}, {{"A", "B"}, {"B", "C"}}, rightLeft, infinity, 8192, 0.1,
         Expected{{{"A"}, {"B"}, {"C"}}, {662, 112}, {{"A", {484, 28}}, {"B", {256, 28}}, {"C", {28, 28}}}}},
        {"two-node cycle", {"A", "B"}, {{"A", "B"}, {"B", "A"}}, topDown, infinity, 8192, 0.1,
         Expected{{{"A", "B"}}, {382, 112}, {{"A", {28, 28}}, {"B", {204, 28}}}}},
        {"layers of 1 and 3", {"A", "B", "C", "D"}, {{"A", "B"}, {"A", "C"}, {"A", "D"}}, topDown, infinity, 8192, 0.1,
         Expected{{{"A"}, {"B", "C", "D"}}, {558, 246},
                  {{"A", {204, 28}}, {"B", {28, 162}}, {"C", {204, 162}}, {"D", {380, 162}}}}},
        {"isolated nodes", {"A", "B", "C"}, {}, topDown, infinity, 8192, 0.1,
         Expected{{{"A", "B", "C"}}, {558, 112}, {{"A", {28, 28}}, {"C", {380, 28}}}}},
        {"unknown end, self-loop, repeated edge", {"A", "B"},
         {{"A", "Z"}, {"Z", "B"}, {"A", "A"}, {"A", "B"}, {"A", "B"}}, topDown, infinity, 8192, 0.1,
         Expected{{{"A"}, {"B"}}, {206, 246}, {{"A", {28, 28}}, {"B", {28, 162}}}}},
        {"two chains", {"A", "B", "C", "D"}, {{"A", "B"}, {"C", "D"}}, topDown, infinity, 8192, 0.1,
         Expected{{{"A", "C"}, {"B", "D"}}, {382, 246}, {{"C", {204, 28}}, {"D", {204, 162}}}}},
        {"longest path", {"A", "B", "C"}, {{"A", "C"}, {"A", "B"}, {"B", "C"}}, topDown, infinity, 8192, 0.1,
         Expected{{{"A"}, {"B"}, {"C"}}, {206, 380}, {{"C", {28, 296}}}}},
        {"60 in a layer against 8192", wide, {}, topDown, infinity, 8192, 0.1, std::nullopt},
        {"60 in a layer against 10590", wide, {}, topDown, infinity, 10590, 0.001,
         Expected{{wide}, {10590, 112}, {{"n59", {10412, 28}}}, 1}},
        {"scale 0.5", {"A"}, {}, topDown, 103, 8192, 0.5, Expected{{{"A"}}, {206, 112}, oneNode, 0.5}},
        {"below the legible scale", {"A"}, {}, topDown, 103, 8192, 0.6, std::nullopt},
        {"maximum width 0", {"A"}, {}, topDown, 0, 8192, 0, Expected{{{"A"}}, {206, 112}, oneNode, 1.0 / 206}},
        {"maximum width NaN", {"A"}, {}, topDown, nan, 8192, 0, Expected{{{"A"}}, {206, 112}, oneNode, 1.0 / 206}},
        {"output limit NaN", {"A"}, {}, topDown, infinity, nan, 0.1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto work = guardWith();
        auto layout = MermaidRenderer::flowchartLayout(c.direction, nodesOf(c.nodes), edgesOf(c.edges),
                                                       limitsOf(c.maximumOutputDimension, c.minimumLegibleScale),
                                                       work, c.maximumWidth);
        // Compares success first, so that the layout is read only when there is one.
        ASSERT_EQ(layout.has_value(), c.expected.has_value());
        if (!layout) continue;
        EXPECT_EQ(layout->layers, c.expected->layers);
        // The scale is the maximum width over the canvas width: 103 / 206 = 0.5, which a legible
        // minimum of 0.5 still admits and 0.6 does not. An unlimited width gives 1. Widths of 0
        // and NaN both count as 1, hence 1 / 206.
        EXPECT_DOUBLE_EQ(layout->scale, c.expected->scale);
        EXPECT_DOUBLE_EQ(layout->size.width(), c.expected->canvas.width() * c.expected->scale);
        EXPECT_DOUBLE_EQ(layout->size.height(), c.expected->canvas.height() * c.expected->scale);
        // The table may list just some of the origins; the count makes sure that no node is left
        // without a frame.
        EXPECT_EQ(layout->frames.size(), c.nodes.size());
        for (const auto& [id, origin] : c.expected->origins) {
            SCOPED_TRACE(id);
            ASSERT_TRUE(layout->frames.contains(id));
            // Frames stay unscaled. At scale 0.5 the size is 103 by 56, yet the node's frame is
            // still 150 by 56 at (28, 28).
            EXPECT_EQ(layout->frames.at(id), QRectF(origin, QSizeF(150, 56)));
        }
    }
}

TEST(MermaidFlowLayoutTest, CollapsesACycleIntoTheLayerOfItsFirstMember) {
    auto work = guardWith();
    auto layers = MermaidRenderer::flowchartLayers(nodesOf({"A", "B", "C", "D"}),
                                                   edgesOf({{"A", "B"}, {"B", "C"}, {"C", "B"}, {"A", "D"}}), work);
    // B and C form a cycle and share one level below A. D is on that level too and comes after
    // them, because a cycle is placed by its earliest node, here B.
    EXPECT_EQ(layers, (Layers{{"A"}, {"B", "C", "D"}}));
}

TEST(MermaidFlowLayoutTest, ScratchIsReservedUpFrontAndRefusedWhenItDoesNotFit) {
    auto nodes = nodesOf({"A", "B"});
    auto edges = edgesOf({{"A", "B"}});
    auto limits = limitsOf(8192, 0.1);
    // Two nodes and one edge need 2 x 320 + 192 = 832 bytes, which fits into 1000.
    auto work = guardWith({}, 1000);
    ASSERT_TRUE(MermaidRenderer::flowchartLayout(MermaidDirection::topDown, nodes, edges, limits, work, 760));
    EXPECT_EQ(work.scratchBytes(), 2 * 320 + 192); // kept after the layout
    // One byte short of the need. The refusal must leave nothing reserved, so that the guard can
    // be used for other work.
    auto tight = guardWith({}, 2 * 320 + 191);
    EXPECT_FALSE(MermaidRenderer::flowchartLayout(MermaidDirection::topDown, nodes, edges, limits, tight, 760));
    EXPECT_EQ(tight.scratchBytes(), 0);
}

TEST(MermaidFlowLayoutTest, TheGuardSayingStopAtAnyCheckpointGivesNoLayout) {
    auto nodes = nodesOf({"A", "B", "C", "D", "E"});
    // The graph mixes a cycle, a separate chain and an edge that leaves the cycle, so that the
    // counted checkpoints cover more than one kind of work.
    auto edges = edgesOf({{"A", "B"}, {"B", "A"}, {"C", "D"}, {"B", "E"}});
    auto limits = limitsOf(8192, 0.1);
    int calls = 0;
    // A first run that is not stopped counts how often the guard asks. The loop below relies on
    // later runs asking at the same points.
    auto counting = guardWith([&] { ++calls; return false; });
    ASSERT_TRUE(MermaidRenderer::flowchartLayout(MermaidDirection::topDown, nodes, edges, limits, counting, 760));
    // With no asks the loop would not run and the test would pass without checking anything.
    ASSERT_GT(calls, 0);
    for (int k = 1; k <= calls; ++k) {
        SCOPED_TRACE(k);
        int asked = 0;
        // Says stop at ask number k and at each later one, as a real cancellation would.
        auto work = guardWith([&] { return ++asked >= k; });
        EXPECT_FALSE(MermaidRenderer::flowchartLayout(MermaidDirection::topDown, nodes, edges, limits, work, 760));
    }
}

// The levels by a queue sorted by key again after every append, as a
// cross-check of the heap.
Layers layersByResortedQueue(const std::vector<MermaidNode>& nodes, const std::vector<MermaidEdge>& edges) {
    std::size_t n = nodes.size();
    std::map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < n; ++i) index[nodes[i].id] = i;
    std::vector<std::vector<std::size_t>> outgoing(n), incoming(n);
    for (const auto& e : edges) {
        // Edges with an unknown end are dropped. The test must come before the lookups, since
        // operator[] would insert the missing id and map it to node 0.
        if (!index.contains(e.from) || !index.contains(e.to)) continue;
        outgoing[index[e.from]].push_back(index[e.to]);
        incoming[index[e.to]].push_back(index[e.from]);
    }
    // First of two passes that find the strongly connected components: a depth-first walk that
    // notes the order in which nodes finish. It keeps its own stack of pairs, the node and its
    // next outgoing edge, instead of recursing.
    std::vector<bool> visited(n);
    std::vector<std::size_t> finish;
    for (std::size_t s = 0; s < n; ++s) {
        if (visited[s]) continue;
        visited[s] = true;
        std::vector<std::pair<std::size_t, std::size_t>> stack{{s, 0}};
        while (!stack.empty()) {
            auto [v, k] = stack.back();
            if (k < outgoing[v].size()) {
                // Saves the next edge before the push, so that the walk resumes behind this one
                // when it returns to the node.
                stack.back().second = k + 1;
                std::size_t w = outgoing[v][k];
                if (!visited[w]) {
                    visited[w] = true;
                    stack.push_back({w, 0});
                }
            } else {
                finish.push_back(v);
                stack.pop_back();
            }
        }
    }
    std::vector<int> component(n, -1);
    std::vector<std::vector<std::size_t>> components;
    // Second pass: takes nodes in reverse finish order and follows edges backwards, which collects
    // exactly one component per start. For A to B, B to C and C to B the finish order is C, B, A.
    // A starts first and stays alone, then B reaches C.
    for (auto it = finish.rbegin(); it != finish.rend(); ++it) {
        if (component[*it] != -1) continue;
        int c = static_cast<int>(components.size());
        component[*it] = c;
        std::vector<std::size_t> stack{*it}, members;
        while (!stack.empty()) {
            std::size_t x = stack.back();
            stack.pop_back();
            members.push_back(x);
            for (auto y = incoming[x].rbegin(); y != incoming[x].rend(); ++y) {
                if (component[*y] == -1) {
                    // Marked when pushed and not when popped, so no node gets onto the stack
                    // twice.
                    component[*y] = c;
                    stack.push_back(*y);
                }
            }
        }
        // After sorting, the first member is the component's earliest node, which serves as its
        // key below.
        std::sort(members.begin(), members.end());
        components.push_back(members);
    }
    std::vector<std::set<std::size_t>> successors(components.size());
    std::vector<int> inDegree(components.size());
    for (const auto& e : edges) {
        if (!index.contains(e.from) || !index.contains(e.to)) continue;
        std::size_t a = component[index[e.from]], b = component[index[e.to]];
        // Edges within a component are skipped, or a cycle would wait for itself. The set lets a
        // repeated edge raise the in-degree once, matching the single decrement later.
        if (a != b && successors[a].insert(b).second) ++inDegree[b];
    }
    // Components share no nodes, so no two keys are equal and the order is unambiguous.
    auto byKey = [&](std::size_t a, std::size_t b) { return components[a][0] < components[b][0]; };
    std::vector<std::size_t> level(components.size()), queue;
    for (std::size_t c = 0; c < components.size(); ++c) {
        if (inDegree[c] == 0) queue.push_back(c);
    }
    std::stable_sort(queue.begin(), queue.end(), byKey);
    while (!queue.empty()) {
        std::size_t c = queue.front();
        queue.erase(queue.begin());
        std::vector<std::size_t> next(successors[c].begin(), successors[c].end());
        std::sort(next.begin(), next.end(), byKey);
        for (std::size_t s : next) {
            // The level is that of the longest path. With A to C, A to B and B to C, C first gets
            // 1 from A and then 2 from B. The value is final when the in-degree reaches 0, and
            // only then is the component queued.
            level[s] = std::max(level[s], level[c] + 1);
            if (--inDegree[s] == 0) {
                queue.push_back(s);
                std::stable_sort(queue.begin(), queue.end(), byKey);
            }
        }
    }
    // Needs at least one node, since the largest level of an empty list cannot be read. The random
    // test makes no empty graph.
    Layers layers(*std::max_element(level.begin(), level.end()) + 1);
    std::vector<std::size_t> order(components.size());
    for (std::size_t c = 0; c < order.size(); ++c) order[c] = c;
    std::sort(order.begin(), order.end(), byKey);
    // Fills each layer in key order and keeps the members of a cycle next to each other, even if
    // another node lies between them in the input.
    for (std::size_t c : order) {
        for (std::size_t m : components[c]) layers[level[c]].push_back(nodes[m].id);
    }
    return layers;
}

TEST(MermaidFlowLayoutTest, HeapOrderMatchesAQueueSortedAfterEveryAppend) {
    // The seed is in the trace, so a failing graph can be run again on its own.
    for (unsigned seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        int count = 1 + static_cast<int>(random() % 40);
        auto ids = letters(count);
        std::shuffle(ids.begin(), ids.end(), random); // node order is not id order
        std::vector<std::pair<std::string, std::string>> pairs;
        // From no edges up to twice the node count, so the graphs range from isolated nodes to
        // ones with many cycles. Self-loops and repeated pairs occur by chance.
        int edgeCount = static_cast<int>(random() % (2 * count + 1));
        for (int e = 0; e < edgeCount; ++e) {
            // About one edge in ten ends at an id that no node has, to exercise the dropping of
            // such edges in both computations.
            pairs.emplace_back(ids[random() % count], random() % 10 == 0 ? "missing" : ids[random() % count]);
        }
        auto nodes = nodesOf(ids);
        auto edges = edgesOf(pairs);
        auto work = guardWith();
        EXPECT_EQ(MermaidRenderer::flowchartLayers(nodes, edges, work), layersByResortedQueue(nodes, edges));
    }
}

} // namespace
} // namespace velto
