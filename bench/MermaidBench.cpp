// Mermaid diagrams: layout, cold render and drawing, each beside a baseline
// of the same size measured in the same run.

#include <benchmark/benchmark.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <chrono>
#include <cmath>
#include <limits>
#include <queue>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchQt.hpp"
#include "desktop/graphics/VeltoImage.hpp"
#include "desktop/rich/mermaid/MermaidFlowLayout.hpp"
#include "desktop/rich/mermaid/MermaidFlowchartDrawing.hpp"
#include "desktop/rich/mermaid/MermaidRenderer.hpp"
#include "desktop/rich/mermaid/MermaidSequenceLayout.hpp"
#include "desktop/text/VeltoTextPainter.hpp"
#include "markdown/mermaid/MermaidParser.hpp"
#include "platform/dispatch/GlobalQueues.hpp"

namespace velto {
namespace {

// The inputs are generated, not read: layeredFlowchart builds a graph that the large layout
// benchmarks use directly and flowchartSource turns into text, while sequenceSource writes its
// text itself. sourceOf picks between the two texts by the benchmark argument, so rows with the
// same argument work on the same diagram. The drawing benchmarks take an image from freshImage and
// paint it into a bitmap from targetFor, and their baselines paint into a bitmap of the same size.
// This width is passed to the renders and layouts, except the large layout, which has no finite
// width.
constexpr double width = 760;

const VeltoTheme& theme() {
    static const VeltoTheme value = VeltoTheme::named(defaultVeltoThemeName, 1, false);
    return value;
}

// `count` nodes in layers of `perLayer`; each node but the last layer's
// points at the node below it and at one more of the next layer, then extra
// edges between neighbouring layers up to `edgeCount`.
MermaidDiagram::Flowchart layeredFlowchart(int count, int perLayer, int edgeCount) {
    MermaidDiagram::Flowchart flowchart;
    for (int i = 0; i < count; ++i) {
        flowchart.nodes.push_back(MermaidNode{"n" + std::to_string(i), "Node " + std::to_string(i), {}, {}, {}});
    }
    // A fixed seed, with the raw output reduced by modulo, gives the same graph in every run,
    // because the standard defines the sequence of mt19937. The large layout and the Kahn baseline
    // rely on this to work on equal graphs.
    std::mt19937 random(7);
    auto edge = [&](int from, int to) {
        // Edges name their nodes by id, so this must build the same "n" plus index as the node
        // loop above. The same pair can be added twice, since a random target may equal the node
        // directly below.
        flowchart.edges.push_back(MermaidEdge{"n" + std::to_string(from), "n" + std::to_string(to), {}, {}, true, {}});
    };
    // With 200 nodes in layers of 15, i runs from 0 to 184. That gives at most 370 edges, so a
    // request for 380 leaves the rest to the second loop.
    for (int i = 0; i + perLayer < count && static_cast<int>(flowchart.edges.size()) < edgeCount; ++i) {
        edge(i, i + perLayer);
        // The first index of the next layer: for i = 20 and 15 per layer, (20 / 15 + 1) * 15 = 30,
        // so the random target lies in 30 to 44.
        int layerStart = (i / perLayer + 1) * perLayer;
        int next = layerStart + static_cast<int>(random() % perLayer);
        // The last layer may be partly filled. With 200 nodes it starts at 195, and picks from 200
        // to 209 are dropped here.
        if (next < count && static_cast<int>(flowchart.edges.size()) < edgeCount) edge(i, next);
    }
    while (static_cast<int>(flowchart.edges.size()) < edgeCount) {
        // Needs count to be greater than perLayer, as the modulo would otherwise be by zero or by
        // a negative number.
        int from = static_cast<int>(random() % (count - perLayer));
        int layerStart = (from / perLayer + 1) * perLayer;
        // Clamped instead of dropped, so each pass adds one edge and the loop ends. The target
        // still has a higher index than its source, which keeps the graph free of cycles.
        int to = std::min(count - 1, layerStart + static_cast<int>(random() % perLayer));
        edge(from, to);
    }
    return flowchart;
}

MermaidRenderLimits generousBudget() {
    auto limits = MermaidRenderLimits::screen();
    // Only the time limit is replaced; the other limits stay those of the screen preset.
    limits.timeLimit = std::chrono::seconds(60);
    return limits;
}

// Times the layout alone, on nodes and edges built before the loop. The graph has 45 layers as
// generated, 44 full ones of 46 nodes and one of 24; the counter reports how many the layout
// produced.
void flowchartLayoutLarge(benchmark::State& state) {
    auto flowchart = layeredFlowchart(2048, 46, 4096);
    auto limits = generousBudget();
    std::size_t layers = 0;
    for (auto _ : state) {
        // A new guard for each iteration, so that every layout starts with the full scratch and
        // time limits.
        RichContentWorkGuard work(0, limits.scratchByteLimit, limits.timeLimit, {});
        auto layout = MermaidRenderer::flowchartLayout(flowchart.direction, flowchart.nodes, flowchart.edges, limits,
                                                       work, std::numeric_limits<double>::infinity());
        if (!layout) state.SkipWithError("no layout");
        // SkipWithError does not leave the loop body, so the missing layout has to be handled here
        // as well.
        layers = layout ? layout->layers.size() : 0;
        benchmark::DoNotOptimize(layout);
    }
    state.counters["layers"] = static_cast<double>(layers);
}
BENCHMARK(flowchartLayoutLarge)->Unit(benchmark::kMillisecond);

// Kahn's topological order of the same graph, ids mapped to indices first.
void kahnOrderLarge(benchmark::State& state) {
    auto flowchart = layeredFlowchart(2048, 46, 4096);
    for (auto _ : state) {
        // The keys are views into the node ids, which stay unchanged while the map lives. Building
        // the map is part of the timed work.
        std::unordered_map<std::string_view, std::size_t> index;
        for (std::size_t i = 0; i < flowchart.nodes.size(); ++i) index.emplace(flowchart.nodes[i].id, i);
        std::vector<std::vector<std::size_t>> outgoing(flowchart.nodes.size());
        std::vector<std::size_t> inDegree(flowchart.nodes.size(), 0);
        for (const auto& e : flowchart.edges) {
            std::size_t a = index.at(e.from), b = index.at(e.to);
            outgoing[a].push_back(b);
            // A repeated edge is listed twice and counted twice, so the decrements below still
            // bring its target to exactly zero.
            ++inDegree[b];
        }
        std::queue<std::size_t> queue;
        for (std::size_t i = 0; i < inDegree.size(); ++i) {
            if (inDegree[i] == 0) queue.push(i);
        }
        std::vector<std::size_t> order;
        while (!queue.empty()) {
            std::size_t v = queue.front();
            queue.pop();
            order.push_back(v);
            for (std::size_t w : outgoing[v]) {
                // A node is queued when its last incoming edge is used up, hence only once. As the
                // graph has no cycles, the order ends up holding all the nodes.
                if (--inDegree[w] == 0) queue.push(w);
            }
        }
        benchmark::DoNotOptimize(order);
    }
}
BENCHMARK(kahnOrderLarge)->Unit(benchmark::kMillisecond);

// Writes one line per node, such as "n0[Node 0]", before the edge lines, such as "n0 --> n15".
std::string flowchartSource() {
    auto flowchart = layeredFlowchart(200, 15, 380);
    std::string source = "flowchart TD\n";
    for (const auto& node : flowchart.nodes) source += node.id + "[" + node.label + "]\n";
    for (const auto& edge : flowchart.edges) source += edge.from + " --> " + edge.to + "\n";
    return source;
}

std::string sequenceSource() {
    std::string source = "sequenceDiagram\n";
    for (int p = 0; p < 6; ++p) source += "participant P" + std::to_string(p) + "\n";
    for (int m = 0; m < 140; ++m) {
        // The receiver is never the sender: for senders 0 to 5 the formula gives 1, 0, 5, 4, 3 and
        // 2. Messages therefore run in both directions between three fixed pairs.
        source += "P" + std::to_string(m % 6) + "->>P" + std::to_string((m * 5 + 1) % 6) + ": message " +
                  std::to_string(m) + "\n";
    }
    return source;
}

// Both texts are built on the first call, whichever is asked for, and live until the program ends.
// Any value other than 0 selects the sequence diagram.
const std::string& sourceOf(int which) {
    static const std::string flowchart = flowchartSource();
    static const std::string sequence = sequenceSource();
    return which == 0 ? flowchart : sequence;
}

void renderCold(benchmark::State& state) {
    const std::string& source = sourceOf(static_cast<int>(state.range(0)));
    auto limits = generousBudget();
    for (auto _ : state) {
        // Without this, iterations after the first could be answered from the cache. The clearing
        // itself falls inside the timed loop.
        MermaidRenderer::clearMemoryCache();
        auto result = MermaidRenderer::render(source, theme(), width, MarkdownLimits::standard(), limits, {});
        if (!result.succeeded()) state.SkipWithError(result.diagnostics.empty() ? "no image" : result.diagnostics[0].c_str());
        benchmark::DoNotOptimize(result);
    }
}
// Argument 0 is the flowchart and 1 the sequence diagram, so the rows read renderCold/sequence:0
// and renderCold/sequence:1.
BENCHMARK(renderCold)->Arg(0)->Arg(1)->ArgName("sequence")->Unit(benchmark::kMillisecond);

// Parses the texts renderCold is given, under the same scratch and time limits, to show the
// parser's cost apart from the render.
void parseAlone(benchmark::State& state) {
    const std::string& source = sourceOf(static_cast<int>(state.range(0)));
    auto limits = generousBudget();
    for (auto _ : state) {
        auto result = MermaidParser::parse(source, MarkdownLimits::standard(), limits.scratchByteLimit,
                                           limits.timeLimit, {});
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(parseAlone)->Arg(0)->Arg(1)->ArgName("sequence")->Unit(benchmark::kMillisecond);

// Uses the PDF limits, not generousBudget, and does not clear the memory cache. The callers
// dereference the image at once, so both sources have to render under these limits.
std::shared_ptr<const VeltoImage> freshImage(int which) {
    auto result = MermaidRenderer::render(sourceOf(which), theme(), width, MarkdownLimits::standard(),
                                          MermaidRenderLimits::pdf(), {});
    return result.image;
}

QImage targetFor(const VeltoImage& image) {
    // Twice the pixels with a device pixel ratio of 2 keeps painter coordinates in the image's own
    // units: an image of 760 by 400 gets 1520 by 800 pixels and is still drawn into 760 by 400.
    QImage target((image.size() * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    target.fill(Qt::white);
    return target;
}

void firstDraw(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // A new image for every iteration, since only the first draw is wanted; rendering it and
        // filling the target happen before the clock starts.
        auto image = freshImage(which);
        QImage target = targetFor(*image);
        const auto start = std::chrono::steady_clock::now();
        QPainter painter(&target);
        image->draw(painter, QRectF(QPointF(0, 0), image->size()));
        // Ended inside the timed span, so any work the painter finishes at the end is counted.
        painter.end();
        // Takes effect through UseManualTime in the registration; without that, the row would
        // report the whole loop body, rendering included.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(target);
    }
}
BENCHMARK(firstDraw)->Arg(0)->Arg(1)->ArgName("sequence")->UseManualTime()->Unit(benchmark::kMillisecond);

// The same shapes with plain QPainter calls and the labels with drawText, at
// the places the layouts give.
void plainShapes(QPainter& painter, int which) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor stroke(90, 90, 100, 200), fill(250, 250, 252), accent(60, 110, 220, 180);
    QFont label("Inter");
    label.setPixelSize(13);
    painter.setFont(label);
    QPainterPath card;
    auto limits = generousBudget();
    RichContentWorkGuard work(0, limits.scratchByteLimit, limits.timeLimit, {});
    // The parse and the layout below run within the caller's timed span, so the baseline's figure
    // covers them along with the drawing.
    auto parsed = MermaidParser::parse(sourceOf(which), MarkdownLimits::standard(), limits.scratchByteLimit,
                                       limits.timeLimit, {});
    if (const auto* flowchart = parsed.diagram->asFlowchart()) {
        auto layout = MermaidRenderer::flowchartLayout(flowchart->direction, flowchart->nodes, flowchart->edges, limits,
                                                       work, width);
        // The card uses the final, scaled size, while the shapes after it use the layout's
        // unscaled coordinates. It therefore has to be painted before painter.scale.
        card.addRoundedRect(QRectF(QPointF(0, 0), layout->size), 12, 12);
        painter.fillPath(card, QColor(240, 240, 245, 107));
        painter.save();
        painter.scale(layout->scale, layout->scale);
        for (const auto& edge : flowchart->edges) {
            QRectF f = layout->frames.at(edge.from), t = layout->frames.at(edge.to);
            QPointF start(f.center().x(), f.bottom()), end(t.center().x(), t.top());
            // Both control points lie at the middle height, so the curve leaves and arrives
            // vertically: from y = 100 to y = 160 they sit at 130. This fits a top-down chart,
            // where edges run from a node's bottom to the next one's top.
            double m = (start.y() + end.y()) / 2;
            QPainterPath curve(start);
            curve.cubicTo(start.x(), m, end.x(), m, end.x(), end.y());
            painter.strokePath(curve, QPen(stroke, 1.4));
            // The tip touches the target's top edge and the other two corners lie 6.8 above it,
            // since y grows downwards.
            QPolygonF head({end, end + QPointF(-4.2, -6.8), end + QPointF(4.2, -6.8)});
            painter.setPen(Qt::NoPen);
            painter.setBrush(stroke);
            painter.drawPolygon(head);
        }
        for (const auto& node : flowchart->nodes) {
            QRectF r = layout->frames.at(node.id);
            QPainterPath box;
            box.addRoundedRect(r, 7, 7);
            painter.fillPath(box, fill);
            painter.strokePath(box, QPen(accent, 1.4));
            // Needed for the label, because the arrowheads leave the painter without a pen;
            // fillPath and strokePath take their own brush and pen.
            painter.setPen(Qt::black);
            painter.drawText(r.adjusted(10, 17, -10, -17), Qt::AlignHCenter | Qt::AlignTop,
                             QString::fromStdString(node.label));
        }
        painter.restore();
    } else if (const auto* sequence = parsed.diagram->asSequence()) {
        auto layout = MermaidRenderer::sequenceLayout(sequence->participants, sequence->messages, limits, work, width);
        card.addRoundedRect(QRectF(QPointF(0, 0), layout->size), 12, 12);
        painter.fillPath(card, QColor(240, 240, 245, 107));
        painter.save();
        painter.scale(layout->scale, layout->scale);
        for (const auto& participant : sequence->participants) {
            double x = layout->positions.at(participant.id);
            // The position is the box's centre, so a width of 130 starts 65 to its left. The box
            // spans y from 14 to 50, and the dashed line below starts at its bottom edge.
            QRectF r(x - 65, 14, 130, 36);
            QPainterPath box;
            box.addRoundedRect(r, 7, 7);
            painter.fillPath(box, fill);
            painter.strokePath(box, QPen(accent, 1));
            QPen dashed(stroke, 1);
            // Dash lengths are multiples of the pen width, here 1, so dashes and gaps are each 4
            // units long.
            dashed.setDashPattern({4, 4});
            painter.setPen(dashed);
            // Uses rawSize, not size, because the painter is already scaled.
            painter.drawLine(QPointF(x, 50), QPointF(x, layout->rawSize.height() - 18));
            painter.setPen(Qt::black);
            painter.drawText(r.adjusted(6, 10, -6, -10), Qt::AlignHCenter | Qt::AlignTop,
                             QString::fromStdString(participant.label));
        }
        for (std::size_t i = 0; i < sequence->messages.size(); ++i) {
            const auto& message = sequence->messages[i];
            // Heights are looked up by the message's index, so the layout must keep them in
            // message order.
            double y = layout->eventY[i];
            QPointF from(layout->positions.at(message.from), y), to(layout->positions.at(message.to), y);
            painter.setPen(QPen(stroke, 1.3));
            painter.drawLine(from, to);
            // Puts the arrowhead's base behind its tip: for a message from x = 300 to x = 100 the
            // direction is -1 and the base lies at 106.8.
            double direction = to.x() >= from.x() ? 1 : -1;
            painter.setPen(Qt::NoPen);
            painter.setBrush(stroke);
            painter.drawPolygon(QPolygonF({to, to + QPointF(-6.8 * direction, -4.2), to + QPointF(-6.8 * direction, 4.2)}));
            QString text = QString::fromStdString(message.label);
            // A label field 80 wide, centred between the two ends and reaching from 22 to 6 above
            // the line: between x = 100 and x = 300 it covers 160 to 240.
            QRectF chip(QPointF((from.x() + to.x()) / 2 - 40, y - 22), QSizeF(80, 16));
            painter.fillRect(chip, fill);
            painter.setPen(Qt::black);
            painter.drawText(chip, Qt::AlignCenter, text);
        }
        painter.restore();
    }
}

void firstDrawPlainBaseline(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    // Rendered once and used only for its size, so the target has as many pixels as in firstDraw.
    auto image = freshImage(which);
    for (auto _ : state) {
        QImage target = targetFor(*image);
        const auto start = std::chrono::steady_clock::now();
        QPainter painter(&target);
        plainShapes(painter, which);
        painter.end();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(target);
    }
}
BENCHMARK(firstDrawPlainBaseline)->Arg(0)->Arg(1)->ArgName("sequence")->UseManualTime()->Unit(benchmark::kMillisecond);

// The flowchart's drawing routine alone, into a reused 2x image: the first
// draw without the rasterisation's allocation and composite.
void flowchartRoutineAlone(benchmark::State& state) {
    // Parsing and layout are done once before the loop, so the iterations repeat only the clearing
    // and the drawing.
    auto limits = generousBudget();
    auto parsed = MermaidParser::parse(sourceOf(0), MarkdownLimits::standard(), limits.scratchByteLimit,
                                       limits.timeLimit, {});
    const auto* flowchart = parsed.diagram->asFlowchart();
    RichContentWorkGuard work(0, limits.scratchByteLimit, limits.timeLimit, {});
    auto layout = MermaidRenderer::flowchartLayout(flowchart->direction, flowchart->nodes, flowchart->edges, limits,
                                                   work, width);
    // Has no device pixel ratio; painter.scale(2, 2) below does that job, so the rectangle passed
    // to the routine stays in layout units.
    QImage target((layout->size * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Erases the previous iteration's drawing, which translucent shapes would otherwise blend
        // with. This fill is part of the measured time.
        target.fill(Qt::transparent);
        QPainter painter(&target);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(2, 2);
        // Refers to the painter, so it is declared after it and destroyed before it.
        VeltoQPainterTextPainter text(painter);
        MermaidRenderer::drawFlowchart(painter, text, {}, theme(), *layout, flowchart->nodes, flowchart->edges,
                                       flowchart->direction, QRectF(QPointF(0, 0), layout->size));
    }
}
BENCHMARK(flowchartRoutineAlone)->Unit(benchmark::kMillisecond);

// A diagram drawn again at the same scale and size: copied from the raster
// its second draw had made on the work queue (a raster too large for the
// bound, the long sequence diagram's, draws as vectors), beside the same
// drawn straight every time.
void laterDraw(benchmark::State& state, bool fresh) {
    const int which = static_cast<int>(state.range(0));
    auto image = freshImage(which);
    QImage target = targetFor(*image);
    // Each draw has its own painter, which ends before the next one begins on the same target.
    for (int draw = 0; draw < 2; ++draw) {
        QPainter painter(&target);
        image->draw(painter, QRectF(QPointF(0, 0), image->size()));
    }
    // Waits for the work the second draw queued; otherwise the first timed draws could run before
    // the raster is ready and compete with its making.
    GlobalQueues::userInitiated().waitForDone();
    for (auto _ : state) {
        if (fresh) {
            // Rendering the replacement image, and letting go of the old one, is kept out of the
            // measured time.
            state.PauseTiming();
            image = freshImage(which);
            state.ResumeTiming();
        }
        QPainter painter(&target);
        image->draw(painter, QRectF(QPointF(0, 0), image->size()));
    }
}
// The overload with one parameter has the signature that BENCHMARK registers; it and
// laterDrawStraight only fix the flag.
void laterDraw(benchmark::State& state) { laterDraw(state, false); }
void laterDrawStraight(benchmark::State& state) { laterDraw(state, true); }
BENCHMARK(laterDraw)->Arg(0)->Arg(1)->ArgName("sequence")->Unit(benchmark::kMillisecond);
BENCHMARK(laterDrawStraight)->Arg(0)->Arg(1)->ArgName("sequence")->Unit(benchmark::kMillisecond);

// The cost of putting a ready-made bitmap of the diagram's size on the target, as a floor for
// laterDraw.
void drawImageBaseline(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    auto image = freshImage(which);
    QImage target = targetFor(*image);
    QImage source((image->size() * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
    // The same ratio as the target, so a source pixel falls on one target pixel without resampling
    // when the doubled size is a whole number.
    source.setDevicePixelRatio(2);
    // An alpha of 120 makes the painter blend every pixel, where an opaque colour would amount to
    // a plain copy.
    source.fill(QColor(200, 200, 220, 120));
    for (auto _ : state) {
        QPainter painter(&target);
        painter.drawImage(QRectF(QPointF(0, 0), image->size()), source);
    }
}
BENCHMARK(drawImageBaseline)->Arg(0)->Arg(1)->ArgName("sequence")->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velto

int main(int argc, char** argv) { return velto::bench::runQtBenchmarks(argc, argv); }
