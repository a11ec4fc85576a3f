/*
 * Turns Mermaid text or a parsed diagram into a result that holds either a vector image or
 * diagnostics. The text overload of render tries the cache, parses, and hands the diagram with the
 * time left to the other overload, which checks the counts, runs the layout and wraps everything
 * in a drawing function. Painting happens later, whenever the image is drawn, so that function
 * owns its copies of theme, layout and diagram. The process-wide cache is the shared state; the
 * text overload reads and fills it, and clearMemoryCache empties it.
 */
#include "desktop/rich/mermaid/MermaidRenderer.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "desktop/graphics/VeltoImage.hpp"
#include "desktop/rich/MermaidImageMemoryCache.hpp"
#include "desktop/rich/mermaid/MermaidDrawingPrimitives.hpp"
#include "desktop/rich/mermaid/MermaidFlowchartDrawing.hpp"
#include "desktop/rich/mermaid/MermaidSequenceDrawing.hpp"
#include "desktop/text/VeltoTextPainter.hpp"
#include "markdown/base/SaturatingArithmetic.hpp"
#include "markdown/mermaid/MermaidParser.hpp"

namespace velto::MermaidRenderer {

namespace {

// Serves both as the ceiling for saturated values and as the cost of an image whose size cannot be
// measured.
constexpr int64_t largest = std::numeric_limits<int64_t>::max();
// 2^63 is exact as a double, while the largest 64-bit integer is not and would round up to it, so
// range checks compare against this value.
constexpr double twoToThe63 = 9223372036854775808.0;
constexpr const char* cancelledMessage = "Mermaid render was cancelled";
constexpr const char* deadlineMessage = "Mermaid render was cancelled or exceeded its deadline";
constexpr const char* illegibleMessage = "Mermaid output cannot remain legible within the layout limits";

// Rounded half away from zero, saturated to the 64-bit range (NaN as 0).
int64_t roundedInteger(double value) {
    double rounded = std::round(value);
    // These checks must come before the cast, which is undefined for NaN and for values out of
    // range. The bounds differ because -2^63 itself fits in the integer type and 2^63 does not.
    if (std::isnan(rounded)) return 0;
    if (rounded >= twoToThe63) return largest;
    if (rounded < -twoToThe63) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(rounded);
}

// Capped while still unsigned, so a huge count cannot turn negative and slip under a limit.
int64_t countOf(std::size_t count) { return static_cast<int64_t>(std::min<std::size_t>(count, largest)); }

// The observed and allowed figures are filled in for count limits; cancellation, deadline and
// legibility refusals leave them empty.
MermaidImageResult refusal(std::string message, std::string accessibilityDescription,
                           std::optional<int64_t> observed = std::nullopt,
                           std::optional<int64_t> allowed = std::nullopt) {
    return MermaidImageResult(
        nullptr, {RichContentDiagnostic{"KX-LIM-011", std::move(message), MarkdownSourceRange::zero, observed, allowed}},
        std::move(accessibilityDescription), false);
}

// What a flowchart image draws, captured once and shared by its copies.
struct FlowchartScene {
    // Kept for as long as a copy of the drawing lives and asked on each draw, so whatever it
    // captures must stay valid that long.
    std::function<bool()> isCancelled;
    VeltoTheme theme;
    FlowLayout layout;
    MermaidDiagram::Flowchart flowchart;
};

// Held through a shared pointer to const, like its flowchart counterpart: copying the drawing
// function copies a pointer and not the diagram, and draws can do no more than read the scene.
struct SequenceScene {
    std::function<bool()> isCancelled;
    VeltoTheme theme;
    SequenceLayout layout;
    MermaidDiagram::Sequence sequence;
};

// The text painter is made anew on each call because it is bound to the QPainter of that draw.
VeltoImage::Drawing drawingOf(std::shared_ptr<const FlowchartScene> scene) {
    return [scene = std::move(scene)](QPainter& painter, const QRectF& rect) {
        VeltoQPainterTextPainter text(painter);
        return drawFlowchart(painter, text, scene->isCancelled, scene->theme, scene->layout, scene->flowchart.nodes,
                             scene->flowchart.edges, scene->flowchart.direction, rect);
    };
}

VeltoImage::Drawing drawingOf(std::shared_ptr<const SequenceScene> scene) {
    return [scene = std::move(scene)](QPainter& painter, const QRectF& rect) {
        VeltoQPainterTextPainter text(painter);
        return drawSequence(painter, text, scene->isCancelled, scene->theme, scene->layout, scene->sequence.messages,
                            scene->sequence.participants, rect);
    };
}

} // namespace

uint64_t sourceDigest(std::string_view source) {
    uint64_t hash = 0xcbf29ce484222325ull;
    // The byte must be unsigned: a signed char of 0x80 or more would be sign-extended and flip the
    // upper bits of the hash. Empty text returns the starting value.
    for (unsigned char byte : source) hash = (hash ^ byte) * 0x100000001b3ull;
    return hash;
}

MermaidImageCacheKey cacheKey(std::string_view source, const VeltoTheme& theme, double maximumWidth,
                              const MarkdownLimits& markdownLimits, const MermaidRenderLimits& renderLimits) {
    // Zero and negative widths become 1. An infinite or NaN width takes the default, so it never
    // reaches the arithmetic below.
    double width = std::isfinite(maximumWidth) ? std::max(maximumWidth, 1.0) : defaultKeyWidth;
    double dimension = std::isfinite(renderLimits.maximumOutputDimension)
                           ? std::max(renderLimits.maximumOutputDimension, 1.0)
                           : defaultKeyDimension;
    MermaidImageCacheKey key;
    key.source = std::string(source);
    key.sourceDigest = sourceDigest(source);
    key.themeIdentity = theme.cacheIdentity;
    key.appearance = theme.appearance;
    key.textScale = roundedInteger(theme.textScale * 1000);
    key.contrast = theme.increasedContrast;
    // Only the smaller bound counts, so widths of 900 and 1000 under a limit of 800 both give
    // 8000. Tenths of a point are kept: 700.04 gives 7000 and 700.06 gives 7001.
    key.width = roundedInteger(std::min(width, dimension) * 10);
    key.markdownLimits = markdownLimits;
    key.renderLimits = renderLimits;
    key.rendererVersion = rendererVersion;
    return key;
}

int64_t imageCost(QSizeF size, std::size_t sourceBytes) {
    auto side = [](double extent) -> std::optional<int64_t> {
        // NaN has to be caught here, as it would pass both comparisons and then be rounded to 0.
        if (!std::isfinite(extent) || extent < 0 || extent > twoToThe63) return std::nullopt;
        return std::max<int64_t>(1, roundedInteger(std::ceil(extent)));
    };
    auto width = side(size.width());
    auto height = side(size.height());
    if (!width || !height) return largest;
    // A 300.2 by 100 image from 500 source bytes costs 301 * 100 * 16 + 500 = 482100.
    return saturatingAdd(saturatingMultiply(saturatingMultiply(*width, *height), 16), countOf(sourceBytes));
}

MermaidImageResult render(std::string_view source, const VeltoTheme& theme, double maximumWidth,
                          const MarkdownLimits& markdownLimits, const MermaidRenderLimits& renderLimits,
                          const std::function<bool()>& isCancelled, const MonotonicClock& clock) {
    const auto cancelled = [&isCancelled] { return isCancelled && isCancelled(); };
    // Each outcome below carries this text. It is moved only in a return or into the final render
    // call, so no path reads it afterwards.
    std::string accessibility = "Mermaid diagram. Source: " + std::string(source);
    if (cancelled()) return refusal(cancelledMessage, std::move(accessibility));

    MermaidImageCacheKey key = cacheKey(source, theme, maximumWidth, markdownLimits, renderLimits);
    auto& cache = MermaidImageMemoryCache::shared();
    // Looked up before the deadline is set, so a hit needs neither parsing nor time from the
    // budget.
    if (auto cached = cache.image(key)) {
        if (cancelled()) return refusal(cancelledMessage, std::move(accessibility));
        return MermaidImageResult(std::move(cached), {}, std::move(accessibility), true);
    }

    const MonotonicClock& now = clock ? clock : bootTimeClock();
    // The sum saturates, so a very long limit does not wrap round to a deadline already past.
    const uint64_t deadline = saturatingAdvance(now(), saturatingNanoseconds(renderLimits.timeLimit.count()));
    auto parsed = MermaidParser::parse(source, markdownLimits, renderLimits.scratchByteLimit, renderLimits.timeLimit,
                                       isCancelled, now);
    if (!parsed.diagram) {
        return MermaidImageResult(nullptr, std::move(parsed.diagnosticDetails), std::move(accessibility), false);
    }
    const uint64_t afterParse = now();
    // This check also protects the unsigned subtraction below, which would wrap if the deadline
    // had passed. With a limit of 2 s and 0.5 s spent on parsing, 1.5 s remain for the layout.
    if (afterParse >= deadline || cancelled()) return refusal(deadlineMessage, std::move(accessibility));
    const std::chrono::duration<double> remaining(static_cast<double>(deadline - afterParse) / 1e9);

    const MermaidRenderLimits budget(renderLimits.mode, renderLimits.maximumOutputDimension,
                                     renderLimits.minimumLegibleScale, renderLimits.scratchByteLimit, remaining, 0);
    auto result = render(*parsed.diagram, theme, maximumWidth, markdownLimits, budget, std::move(accessibility),
                         isCancelled, now);
    // Only a finished image without diagnostics is stored. The key comes from the caller's limits
    // and not from the reduced budget, whose remaining time differs from run to run.
    if (result.image && result.diagnosticDetails.empty() && !cancelled()) {
        cache.insert(result.image, key, imageCost(result.image->size(), source.size()),
                     renderLimits.memoryCacheByteLimit);
    }
    return result;
}

MermaidImageResult render(const MermaidDiagram& diagram, const VeltoTheme& theme, double maximumWidth,
                          const MarkdownLimits& markdownLimits, const MermaidRenderLimits& renderLimits,
                          std::string accessibilityDescription, const std::function<bool()>& isCancelled,
                          const MonotonicClock& clock) {
    const auto cancelled = [&isCancelled] { return isCancelled && isCancelled(); };
    const MarkdownLimits limits = markdownLimits.clampedToNonnegative();
    // Estimated before any layout work, so an oversized diagram is turned away early. An estimate
    // equal to the limit passes.
    const int64_t estimate = MermaidParser::estimatedPrimitiveCount(diagram);
    if (estimate > limits.maximumMermaidPrimitives) {
        return refusal("Mermaid vector primitive count exceeds the limit", std::move(accessibilityDescription),
                       estimate, limits.maximumMermaidPrimitives);
    }
    RichContentWorkGuard work(0, renderLimits.scratchByteLimit, renderLimits.timeLimit, isCancelled,
                              clock ? clock : bootTimeClock());
    if (work.shouldStop()) return refusal(deadlineMessage, std::move(accessibilityDescription));

    // Both stay empty unless one of the two branches fills them, which is why the drawing is
    // tested before an image is made.
    QSizeF size;
    VeltoImage::Drawing drawing;
    if (const auto* flowchart = diagram.asFlowchart()) {
        if (countOf(flowchart->nodes.size()) > limits.maximumMermaidNodes) {
            return refusal("Mermaid node count exceeds the limit", std::move(accessibilityDescription),
                           countOf(flowchart->nodes.size()), limits.maximumMermaidNodes);
        }
        if (countOf(flowchart->edges.size()) > limits.maximumMermaidEdges) {
            return refusal("Mermaid edge count exceeds the limit", std::move(accessibilityDescription),
                           countOf(flowchart->edges.size()), limits.maximumMermaidEdges);
        }
        auto layout = flowchartLayout(flowchart->direction, flowchart->nodes, flowchart->edges, renderLimits, work,
                                      maximumWidth);
        if (!layout) return refusal(illegibleMessage, std::move(accessibilityDescription));
        if (work.shouldStop()) return refusal(deadlineMessage, std::move(accessibilityDescription));
        if (cancelled()) return refusal(cancelledMessage, std::move(accessibilityDescription));
        // Must be read before the layout is moved into the scene.
        size = layout->size;
        drawing = drawingOf(std::make_shared<const FlowchartScene>(
            FlowchartScene{isCancelled, theme, std::move(*layout), *flowchart}));
    } else if (const auto* sequence = diagram.asSequence()) {
        if (countOf(sequence->participants.size()) > limits.maximumMermaidNodes) {
            return refusal("Mermaid participant count exceeds the limit", std::move(accessibilityDescription),
                           countOf(sequence->participants.size()), limits.maximumMermaidNodes);
        }
        // Notes, activations, control lines and numbering share this list but do not count against
        // the edge limit. The template keyword is needed because the lambda's parameter type is
        // generic.
        auto messageEvents = std::count_if(sequence->messages.begin(), sequence->messages.end(), [](const auto& m) {
            return m.event.template as<MermaidSequenceEvent::Message>() != nullptr;
        });
        if (messageEvents > limits.maximumMermaidEdges) {
            return refusal("Mermaid message count exceeds the limit", std::move(accessibilityDescription),
                           messageEvents, limits.maximumMermaidEdges);
        }
        auto layout = sequenceLayout(sequence->participants, sequence->messages, renderLimits, work, maximumWidth);
        if (!layout) return refusal(illegibleMessage, std::move(accessibilityDescription));
        if (cancelled()) return refusal(cancelledMessage, std::move(accessibilityDescription));
        size = layout->size;
        drawing = drawingOf(std::make_shared<const SequenceScene>(
            SequenceScene{isCancelled, theme, std::move(*layout), *sequence}));
    }

    // The description is copied here, as the result below still needs it.
    auto image = drawing ? VeltoImage::drawing(size, std::move(drawing), accessibilityDescription) : nullptr;
    if (!image || cancelled()) return refusal(cancelledMessage, std::move(accessibilityDescription));
    return MermaidImageResult(std::move(image), {}, std::move(accessibilityDescription), false);
}

std::shared_ptr<const VeltoImage> image(const MermaidDiagram& diagram, const VeltoTheme& theme, double maximumWidth) {
    auto result = render(diagram, theme, maximumWidth, MarkdownLimits::standard(), MermaidRenderLimits::screen(),
                         "Mermaid diagram", [] { return false; });
    if (result.image) return result.image;
    // NaN is handled apart because std::clamp would hand it back unchanged. A width of 100 becomes
    // 240, and an infinite one 520.
    double width = std::isnan(maximumWidth)
                       ? placeholderMinimumWidth
                       : std::clamp(maximumWidth, placeholderMinimumWidth, placeholderMaximumWidth);
    std::string message =
        result.diagnostics.empty() ? "KX-LIM-011: Mermaid render unavailable" : result.diagnostics.front();
    // Message and theme are captured by value, since the card is painted after this function has
    // returned.
    return VeltoImage::drawing(
        QSizeF(width, placeholderHeight),
        [message, theme](QPainter& painter, const QRectF& rect) {
            return drawUnavailableCard(painter, message, theme, rect);
        },
        "Mermaid diagram");
}

// Images already handed out live on through their shared pointers.
void clearMemoryCache() { MermaidImageMemoryCache::shared().removeAll(); }

} // namespace velto::MermaidRenderer
