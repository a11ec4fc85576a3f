/*
 * Checks what is painted for a laid-out flowchart: the card, subgraph frames, edges with
 * arrowheads and labels, and the nodes. The fixture first runs the real layout, then draws into a
 * recording device and a text recorder, and returns both with the drawing's answer and the
 * painter's final transform. Shapes are recognised by colour, so the order of painting can be
 * compared as a list of words. Expected geometry is derived from the layout's frames, which are
 * unscaled. The last test builds its layout by hand to count the cancellation checks.
 */
#include "desktop/rich/mermaid/MermaidFlowchartDrawing.hpp"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "desktop/rich/mermaid/MermaidDrawingPrimitives.hpp"
#include "desktop/tests/canvas/RecordingPaintDevice.hpp"
#include "desktop/tests/rich/MermaidTestSupport.hpp"
#include "desktop/tests/text/TextTestSupport.hpp"
#include "desktop/text/VeltoTextLine.hpp"
#include "desktop/theme/VeltoColor.hpp"

namespace velto {
namespace {

using MermaidRenderer::FlowLayout;
using testing::RecordingPaintDevice;
using Element = RecordingPaintDevice::Element;

// An empty label falls back to the id, so most tests can name a node just once.
MermaidNode node(std::string id, MermaidNodeShape shape = MermaidNodeShape::rectangle,
                 std::vector<MermaidSubgraph> subgraphs = {}, std::string label = {}) {
    if (label.empty()) label = id;
    return MermaidNode{id, label, shape, std::move(subgraphs), {}};
}

// No label and an empty label are different inputs here; the style test passes both.
MermaidEdge edge(std::string from, std::string to, MermaidEdgeStyle style = MermaidEdgeStyle::solid,
                 bool arrow = true, std::optional<std::string> label = std::nullopt) {
    return MermaidEdge{std::move(from), std::move(to), std::move(label), style, arrow, {}};
}

using Drawn = testing::DrawnDiagram;

class MermaidFlowchartDrawingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureGuiApplication(); }
    VeltoTheme theme = VeltoTheme::named(defaultVeltoThemeName, 1, false);

    // Lays out with a huge output limit and a tiny legible scale, so in these tests the maximum
    // width alone decides the scale.
    FlowLayout layoutOf(const std::vector<MermaidNode>& nodes, const std::vector<MermaidEdge>& edges,
                        MermaidDirection direction, double maximumWidth = 10000) {
        auto work = testing::mermaidGuard();
        auto limits = MermaidRenderLimits::screen();
        limits.maximumOutputDimension = 1e6;
        limits.minimumLegibleScale = 0.01;
        auto layout = MermaidRenderer::flowchartLayout(direction, nodes, edges, limits, work, maximumWidth);
        // ASSERT macros cannot be used in a function that returns a value. A failed layout is
        // therefore reported here, and an empty one is returned so that the caller does not read a
        // missing value.
        EXPECT_TRUE(layout.has_value());
        return layout.value_or(FlowLayout{});
    }

    // Draws into its own device unless the caller passes one. Passing one lets the cancellation
    // callback look at the shapes while drawing is still under way.
    Drawn draw(const FlowLayout& layout, const std::vector<MermaidNode>& nodes, const std::vector<MermaidEdge>& edges,
               MermaidDirection direction, std::function<bool()> isCancelled = [] { return false; },
               RecordingPaintDevice* device = nullptr) {
        RecordingPaintDevice own;
        RecordingPaintDevice& target = device ? *device : own;
        Drawn drawn;
        {
            QPainter painter(&target);
            drawn.answer = MermaidRenderer::drawFlowchart(painter, drawn.text, isCancelled, theme, layout, nodes, edges,
                                                          direction, QRectF(QPointF(0, 0), layout.size));
            // Read while the painter is still active, to show whether the drawing put back the
            // transform it changed.
            drawn.transformAfter = painter.worldTransform();
        }
        drawn.shapes = target.elements;
        return drawn;
    }

    // These colours must be the ones the drawing uses, alpha included, because kindOf has nothing
    // else to tell the shapes apart by.
    QColor edgeColor() const { return MermaidRenderer::colorAt(theme.mutedText, 0.78); }
    QColor arrowColor() const { return VeltoColors::qColor(theme.mutedText); }
    QColor nodeFill() const { return VeltoColors::qColor(theme.elevatedSurface); }
    QColor nodeStroke() const { return MermaidRenderer::colorAt(theme.accent, 0.72); }
    // Deeper frames are tinted more strongly: 0.035 at depth 0 and 0.053 at depth 1.
    QColor frameFill(int depth) const { return MermaidRenderer::colorAt(theme.accent, 0.035 + 0.018 * depth); }
    QColor frameStroke() const { return MermaidRenderer::colorAt(theme.accent, 0.34); }

    // What each shape is, by its colour and whether it is filled.
    std::string kindOf(const Element& e) const {
        // Fills and strokes are matched separately, and the first matching colour wins. The names
        // ending in a question mark make an unexpected shape visible in a failed comparison
        // instead of hiding it.
        if (e.filled()) {
            QColor c = e.brush.color();
            if (c == MermaidRenderer::colorAt(theme.surface, 0.42)) return "card";
            if (c == frameFill(0)) return "frame0";
            if (c == frameFill(1)) return "frame1";
            if (c == arrowColor()) return "arrow";
            if (c == nodeFill()) return "node";
            return "fill?";
        }
        QColor c = e.pen.color();
        if (c == edgeColor()) return "edge";
        if (c == frameStroke()) return "frameStroke";
        if (c == nodeStroke()) return "nodeStroke";
        return "stroke?";
    }
    std::vector<std::string> kindsOf(const std::vector<Element>& shapes) const {
        std::vector<std::string> kinds;
        for (const auto& e : shapes) kinds.push_back(kindOf(e));
        return kinds;
    }
};

TEST_F(MermaidFlowchartDrawingTest, DrawsTheCardUnscaledThenFramesOuterFirstThenEdgesThenNodes) {
    MermaidSubgraph outer("outer", "Outer", 0, MarkdownSourceRange(0, 40));
    MermaidSubgraph inner("inner", "Inner", 1, MarkdownSourceRange(10, 20));
    // The inner subgraph is met first; the outer frame is still painted first.
    std::vector<MermaidNode> nodes{node("A", MermaidNodeShape::rectangle, {outer, inner}),
                                   node("B", MermaidNodeShape::rectangle, {outer})};
    std::vector<MermaidEdge> edges{edge("A", "B")};
    // Two nodes in a column need a width of 206, so a maximum of 103 halves the diagram.
    auto layout = layoutOf(nodes, edges, MermaidDirection::topDown, 103);
    ASSERT_DOUBLE_EQ(layout.scale, 0.5);
    auto drawn = draw(layout, nodes, edges, MermaidDirection::topDown);
    EXPECT_TRUE(drawn.answer);
    // A node's fill and stroke stay together, so a later node is painted over an earlier one as a
    // whole. Edges come before both nodes, which hides any part of a curve or arrowhead that runs
    // under a box.
    EXPECT_EQ(kindsOf(drawn.shapes), (std::vector<std::string>{"card", "frame0", "frameStroke", "frame1", "frameStroke",
                                                                "edge", "arrow", "node", "nodeStroke", "node",
                                                                "nodeStroke"}));
    EXPECT_TRUE(drawn.shapes[0].transform.isIdentity());
    // The layout's size already includes the scale, here 103 by 123 for a canvas of 206 by 246.
    // Painting the card under the scaling transform would shrink it twice.
    EXPECT_EQ(drawn.shapes[0].rect, QRectF(QPointF(0, 0), layout.size));
    for (std::size_t i = 1; i < drawn.shapes.size(); ++i) EXPECT_EQ(drawn.shapes[i].transform, QTransform::fromScale(0.5, 0.5));
    EXPECT_TRUE(drawn.transformAfter.isIdentity());

    // Frames: grown by 13 + 4 x depth and moved down 3, over their nodes' union.
    QRectF a = layout.frames.at("A");
    QRectF both = a.united(layout.frames.at("B"));
    // Depth 0 grows by 13 on each side, then moves down 3: the top goes up by 10 and the bottom
    // down by 16. Around A and B this gives (15, 18) to (191, 234).
    EXPECT_EQ(drawn.shapes[1].rect, both.adjusted(-13, -10, 13, 16));
    // Depth 1 grows by 17 and covers A alone, since B is not in the inner subgraph: (11, 14) to
    // (195, 104).
    EXPECT_EQ(drawn.shapes[3].rect, a.adjusted(-17, -14, 17, 20));
    EXPECT_DOUBLE_EQ(drawn.shapes[2].pen.widthF(), 1);
}

TEST_F(MermaidFlowchartDrawingTest, SubgraphTitleIsOneUnclippedLineAtTheFramesCorner) {
    MermaidSubgraph group("g", "A subgraph title far longer than the frame that carries it", 0, {});
    std::vector<MermaidNode> nodes{node("A", MermaidNodeShape::rectangle, {group})};
    auto layout = layoutOf(nodes, {}, MermaidDirection::topDown);
    auto drawn = draw(layout, nodes, {}, MermaidDirection::topDown);
    QRectF frame = layout.frames.at("A").adjusted(-13, -10, 13, 16);
    // Lays the title out again with the same font to learn its ascent.
    VeltoTextAttributes attributes;
    attributes.font = theme.bodyFont(9.5, VeltoFontWeight::semibold);
    VeltoAttributedLine title;
    title.append(group.title, attributes);
    VeltoTextLine line(title);
    ASSERT_FALSE(drawn.text.glyphs.empty());
    // The title is drawn before the node's label, so the first recorded run belongs to it.
    const auto& first = drawn.text.glyphs.front();
    EXPECT_EQ(first.color, VeltoColors::qColor(theme.mutedText));
    // The title starts 8 in from the frame's left edge and 3 below its top. With the frame's
    // corner at (15, 18), that is x = 23 and a line top of 21, to which the ascent is added for
    // the baseline.
    EXPECT_NEAR(first.positions.front().x(), frame.left() + 8, 1e-3);
    EXPECT_NEAR(first.positions.front().y(), frame.top() + 3 + line.ascent() / 65536.0, 1e-3);
    // Positions are where glyphs begin, so the largest one lies at or before the real end of the
    // title. If even that is past the frame, the text is.
    double right = 0;
    for (const auto& p : first.positions) right = std::max(right, p.x());
    EXPECT_GT(right, frame.right()); // drawn past the frame
    EXPECT_TRUE(drawn.text.clips.empty() || !drawn.text.clips.front().has_value() ||
                drawn.text.clips.front()->top() > frame.bottom()); // the title itself is not clipped
}

TEST_F(MermaidFlowchartDrawingTest, EdgeCurvesRunBetweenFacingSides) {
    using enum MermaidDirection;
    struct Case {
        const char* name;
        MermaidDirection direction;
        std::vector<MermaidEdge> edges;
        int curve; // which edge's curve is checked
        // Start and end from the frames of `from` (F) and `to` (T).
        std::function<std::pair<QPointF, QPointF>(QRectF, QRectF)> ends;
        bool vertical;
    };
    // Each helper names the way an edge runs: it leaves the first frame at the middle of the side
    // facing that way and enters the second at the middle of the opposite side.
    auto down = [](QRectF f, QRectF t) { return std::pair{QPointF(f.center().x(), f.bottom()), QPointF(t.center().x(), t.top())}; };
    auto up = [](QRectF f, QRectF t) { return std::pair{QPointF(f.center().x(), f.top()), QPointF(t.center().x(), t.bottom())}; };
    auto right = [](QRectF f, QRectF t) { return std::pair{QPointF(f.right(), f.center().y()), QPointF(t.left(), t.center().y())}; };
    auto left = [](QRectF f, QRectF t) { return std::pair{QPointF(f.left(), f.center().y()), QPointF(t.right(), t.center().y())}; };
    // In a cycle both nodes share a layer, so neither lies ahead of the other along the direction.
    // The expected sides are then those of an edge running backwards, up or left, for both edges
    // of the pair.
    std::vector<Case> cases{
        {"top down", topDown, {edge("A", "B")}, 0, down, true},
        {"bottom up", bottomUp, {edge("A", "B")}, 0, up, true},
        {"left right", leftRight, {edge("A", "B")}, 0, right, false},
        {"right left", rightLeft, {edge("A", "B")}, 0, left, false},
        {"cycle in one layer, vertical", topDown, {edge("A", "B"), edge("B", "A")}, 0, up, true},
        {"cycle in one layer, vertical, back", topDown, {edge("A", "B"), edge("B", "A")}, 1, up, true},
        {"cycle in one layer, horizontal", leftRight, {edge("A", "B"), edge("B", "A")}, 0, left, false},
    };
    std::vector<MermaidNode> nodes{node("A"), node("B")};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto layout = layoutOf(nodes, c.edges, c.direction);
        auto drawn = draw(layout, nodes, c.edges, c.direction);
        // Points into the drawn shapes, which stay unchanged while the pointers are in use. Edges
        // are drawn in input order, so the index of a curve is that of its edge.
        std::vector<const Element*> curves;
        for (const auto& e : drawn.shapes) {
            if (kindOf(e) == "edge") curves.push_back(&e);
        }
        ASSERT_EQ(curves.size(), c.edges.size());
        const auto& e = c.edges[c.curve];
        auto [start, end] = c.ends(layout.frames.at(e.from), layout.frames.at(e.to));
        const QPainterPath& path = curves[c.curve]->path;
        // One cubic curve is stored as a move, two control points and an end point.
        ASSERT_EQ(path.elementCount(), 4);
        EXPECT_EQ(QPointF(path.elementAt(0)), start);
        EXPECT_EQ(path.elementAt(1).type, QPainterPath::CurveToElement);
        // Both control points lie halfway along the main axis, so the curve leaves and enters at
        // right angles to the sides. For A to B going down, the start is (103, 84), the end (103,
        // 162) and both controls are at y = 123. In the vertical cycle, A to B runs from (103, 28)
        // to (279, 84) with controls at y = 56.
        double mx = (start.x() + end.x()) / 2;
        double my = (start.y() + end.y()) / 2;
        EXPECT_EQ(QPointF(path.elementAt(1)), c.vertical ? QPointF(start.x(), my) : QPointF(mx, start.y()));
        EXPECT_EQ(QPointF(path.elementAt(2)), c.vertical ? QPointF(end.x(), my) : QPointF(mx, end.y()));
        EXPECT_EQ(QPointF(path.elementAt(3)), end);
    }
}

TEST_F(MermaidFlowchartDrawingTest, EdgeStylesArrowheadsAndLabels) {
    using enum MermaidEdgeStyle;
    // One edge variant with the pen it needs, and whether an arrowhead and a label background are
    // expected.
    struct Case {
        const char* name;
        MermaidEdge edge;
        double width;
        std::vector<qreal> dashes; // in pen widths
        bool arrowhead;
        bool chip;
    };
    // Qt measures dash patterns in pen widths. Dashes and gaps of 4 units with a pen of 1.4 are
    // therefore 4 / 1.4, about 2.86.
    std::vector<Case> cases{
        {"solid", edge("A", "B", solid), 1.4, {}, true, false},
        {"thick", edge("A", "B", thick), 2.4, {}, true, false},
        {"dotted", edge("A", "B", dotted), 1.4, {4 / 1.4, 4 / 1.4}, true, false},
        {"no arrow", edge("A", "B", solid, false), 1.4, {}, false, false},
        {"empty label", edge("A", "B", solid, true, ""), 1.4, {}, true, false},
        {"label", edge("A", "B", solid, true, "yes"), 1.4, {}, true, true},
    };
    std::vector<MermaidNode> nodes{node("A"), node("B")};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto layout = layoutOf(nodes, {c.edge}, MermaidDirection::topDown);
        auto drawn = draw(layout, nodes, {c.edge}, MermaidDirection::topDown);
        auto kinds = kindsOf(drawn.shapes);
        // The position in the list of kinds is also the position in the shapes, so it leads to the
        // edge's pen.
        auto curve = std::find(kinds.begin(), kinds.end(), "edge");
        ASSERT_NE(curve, kinds.end());
        const QPen& pen = drawn.shapes[curve - kinds.begin()].pen;
        EXPECT_DOUBLE_EQ(pen.widthF(), c.width);
        EXPECT_EQ(pen.capStyle(), Qt::FlatCap);
        EXPECT_EQ(pen.joinStyle(), Qt::MiterJoin);
        if (c.dashes.empty()) {
            EXPECT_EQ(pen.style(), Qt::SolidLine);
        } else {
            ASSERT_EQ(pen.dashPattern().size(), 2);
            EXPECT_NEAR(pen.dashPattern()[0], c.dashes[0], 1e-9);
            EXPECT_NEAR(pen.dashPattern()[1], c.dashes[1], 1e-9);
            EXPECT_EQ(pen.dashOffset(), 0);
        }
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "arrow"), c.arrowhead ? 1 : 0);
        // Halfway between the facing sides. The nodes are in one column, so this is (103, 123),
        // the midpoint of the curve.
        QPointF middle((layout.frames.at("A").center().x()),
                       (layout.frames.at("A").bottom() + layout.frames.at("B").top()) / 2);
        // The label's background is found by its opaque surface colour among the fills of the text
        // recorder. The card uses that colour at 0.42 and goes to the shape device, so it cannot
        // be taken for the label.
        auto chip = std::find_if(drawn.text.fills.begin(), drawn.text.fills.end(),
                                 [&](const auto& fill) { return fill.color == VeltoColors::qColor(theme.surface); });
        // An empty label must leave no background behind, just like a missing one.
        ASSERT_EQ(chip != drawn.text.fills.end(), c.chip);
        if (c.chip) {
            EXPECT_NEAR(chip->rect.center().x(), middle.x(), 1e-3);
            EXPECT_NEAR(chip->rect.center().y(), middle.y(), 1e-3);
        }
    }
}

TEST_F(MermaidFlowchartDrawingTest, NodeShapesAndLabelInsets) {
    using enum MermaidNodeShape;
    // Far wider than a box, so the label has to be cut and the inset on both sides can be
    // measured.
    const std::string longLabel = "a label much too long for any node box to hold on its single line";
    for (auto shape : {rectangle, rounded, stadium, decision, circle}) {
        SCOPED_TRACE(static_cast<int>(shape));
        std::vector<MermaidNode> nodes{node("A", shape, {}, longLabel)};
        auto layout = layoutOf(nodes, {}, MermaidDirection::topDown);
        auto drawn = draw(layout, nodes, {}, MermaidDirection::topDown);
        const QRectF r = layout.frames.at("A");
        // Without edges and subgraphs just three shapes remain, so the node's fill is at index 1
        // and its stroke at index 2.
        ASSERT_EQ(kindsOf(drawn.shapes), (std::vector<std::string>{"card", "node", "nodeStroke"}));
        const QPainterPath& path = drawn.shapes[1].path;
        EXPECT_EQ(drawn.shapes[2].pen.widthF(), 1.4);
        // Each shape fills the whole 150 by 56 frame, the circle too, which therefore comes out
        // wider than high.
        EXPECT_EQ(path.boundingRect(), r);
        const QPointF nearCorner(r.left() + 3, r.top() + 3);
        switch (shape) {
        case rectangle: // radius 7
            // With a radius of 7 the arc's centre is 7 in from both sides. The point at 0.5 is 9.2
            // away and outside, and the one at 3 is 5.7 away and inside. The point 8 along the top
            // is already on the straight part.
            EXPECT_FALSE(path.contains(QPointF(r.left() + 0.5, r.top() + 0.5)));
            EXPECT_TRUE(path.contains(nearCorner));
            EXPECT_TRUE(path.contains(QPointF(r.left() + 8, r.top() + 0.5)));
            break;
        case rounded:
        case stadium: // capsules: radius 28
            // The radius is half the height. A point 6 in from both sides is 31.1 from the arc's
            // centre, more than 28, so it is outside.
            EXPECT_FALSE(path.contains(QPointF(r.left() + 6, r.top() + 6)));
            EXPECT_TRUE(path.contains(QPointF(r.left() + 28, r.top() + 0.5)));
            EXPECT_TRUE(path.contains(QPointF(r.left() + 0.5, r.center().y())));
            break;
        case decision:
            // The diamond runs clockwise from its top corner, and a fifth point returns to the
            // start.
            ASSERT_GE(path.elementCount(), 5);
            EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(r.center().x(), r.top()));
            EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(r.right(), r.center().y()));
            EXPECT_EQ(QPointF(path.elementAt(2)), QPointF(r.center().x(), r.bottom()));
            EXPECT_EQ(QPointF(path.elementAt(3)), QPointF(r.left(), r.center().y()));
            EXPECT_EQ(QPointF(path.elementAt(4)), QPointF(r.center().x(), r.top()));
            break;
        case circle:
            // This point lies inside the rectangle's rounded corner, so it tells the two shapes
            // apart. The points just inside the left and top sides show that the outline reaches
            // them.
            EXPECT_FALSE(path.contains(nearCorner));
            EXPECT_TRUE(path.contains(QPointF(r.left() + 1, r.center().y())));
            EXPECT_TRUE(path.contains(QPointF(r.center().x(), r.top() + 1)));
            break;
        }
        // The label: one truncated, centred line inside the inset rectangle.
        const double inset = shape == decision ? 24 : 10;
        // The inset is larger for a decision because a diamond narrows away from its middle. It
        // leaves 102 of the 150 units for the text, against 130 for the other shapes.
        ASSERT_FALSE(drawn.text.glyphs.empty());
        double lowest = 1e9, highest = -1e9, baseline = drawn.text.glyphs.front().positions.front().y();
        for (const auto& run : drawn.text.glyphs) {
            EXPECT_EQ(run.color, VeltoColors::qColor(theme.text));
            for (const auto& p : run.positions) {
                lowest = std::min(lowest, p.x());
                highest = std::max(highest, p.x());
                // One exact baseline for all glyphs means that the label was cut and not wrapped.
                EXPECT_EQ(p.y(), baseline);
            }
        }
        EXPECT_GE(lowest, r.left() + inset - 1e-6);
        EXPECT_LE(highest, r.right() - inset);
        EXPECT_GT(highest, r.right() - inset - 20); // the line fills the inset width
        EXPECT_GT(baseline, r.top() + 17);
    }
}

TEST_F(MermaidFlowchartDrawingTest, CancellationIsAskedEvery256EdgesAndNodes) {
    std::vector<MermaidNode> nodes;
    std::vector<MermaidEdge> edges;
    // Built by hand, since only the number of shapes matters. The nodes share one rectangle and
    // lie on top of each other.
    FlowLayout layout;
    layout.size = QSizeF(400, 200);
    layout.scale = 0.5;
    for (int i = 0; i < 600; ++i) {
        nodes.push_back(node("n" + std::to_string(i)));
        layout.frames.emplace("n" + std::to_string(i), QRectF(28, 28, 150, 56));
    }
    for (int i = 0; i < 600; ++i) edges.push_back(edge("n0", "n1")); // a curve and an arrowhead each

    RecordingPaintDevice device;
    // The card is 1 shape, and each edge and each node adds 2. The eight asks should therefore see
    // 0, 1, 513, 1025, 1201, 1713, 2225 and 2401 shapes.
    std::vector<std::size_t> seen; // shapes drawn at each ask
    // The callback reads the same device that is being drawn into, which is why the device is
    // passed to draw.
    auto drawn = draw(layout, nodes, edges, MermaidDirection::topDown, [&] {
        seen.push_back(device.elements.size());
        return false;
    }, &device);
    EXPECT_TRUE(drawn.answer);
    // Before drawing, before edges 0, 256 and 512, before nodes 0, 256 and 512, and at the end.
    std::vector<std::size_t> expected{0, 1, 1 + 2 * 256, 1 + 2 * 512, 1 + 1200, 1 + 1200 + 2 * 256,
                                      1 + 1200 + 2 * 512, 1 + 2400};
    EXPECT_EQ(seen, expected);

    // A rule for when to stop, with the answer and the number of shapes that must follow from it.
    struct Case {
        const char* name;
        std::function<bool(int)> stopAt; // by the ask's number, from 1
        bool answer;
        std::size_t shapes;
    };
    // Ask 3 comes before edge 256, ask 4 before edge 512 if the edges go on, ask 6 before node 256
    // and ask 8 at the end. Stopping once at ask 3 ends the edges at 513 shapes, but the nodes
    // still add 1200 and the answer is true. A stop that lasts until the final ask gives false,
    // even when all 2401 shapes were drawn.
    std::vector<Case> cases{
        {"before drawing", [](int) { return true; }, false, 0},
        {"once during the edges: the nodes still drawn", [](int k) { return k == 3; }, true, 1 + 2 * 256 + 1200},
        {"from the edges on", [](int k) { return k >= 3; }, false, 1 + 2 * 256},
        {"during the nodes", [](int k) { return k >= 6; }, false, 1 + 1200 + 2 * 256},
        {"after the nodes", [](int k) { return k >= 8; }, false, 1 + 2400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int asked = 0;
        // The count starts again at 0 for each case, and each run draws into a fresh device.
        auto result = draw(layout, nodes, edges, MermaidDirection::topDown, [&] { return c.stopAt(++asked); });
        EXPECT_EQ(result.answer, c.answer);
        EXPECT_EQ(result.shapes.size(), c.shapes);
        EXPECT_TRUE(result.transformAfter.isIdentity()); // save and restore balanced
    }
}

} // namespace
} // namespace velto
