/*
 * Shared strokes, cards, labels and visibility tests for drawing diagrams with a QPainter. Colours
 * come from theme tokens through colorAt, outlines from diagramPen, and both rounded shapes clamp
 * their radius the same way. A drawing can take paintableArea once and pass it to mayShow for each
 * element, even after changing the transform, because the area is held in device pixels.
 */
#include "desktop/rich/mermaid/MermaidDrawingPrimitives.hpp"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>

#include "desktop/text/VeltoAttributedLine.hpp"
#include "desktop/text/VeltoMacChrome.hpp"
#include "desktop/text/VeltoTextFrame.hpp"
#include "desktop/text/VeltoTextLine.hpp"
#include "desktop/text/VeltoTextPainter.hpp"
#include "desktop/theme/VeltoColor.hpp"

namespace velto::MermaidRenderer {

QColor colorAt(const VeltoColor& token, double alpha) { return VeltoColors::qColor(VeltoColors::color(token, alpha)); }

QPen diagramPen(const QColor& color, double width, double on, double off) {
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    if (on > 0) {
        // Qt counts dashes in pen widths, so 6 on and 4 off at width 2 become 3 and 2. A dashed
        // pen needs a width above 0, as both lengths are divided by it.
        pen.setDashPattern({on / width, off / width});
        pen.setDashOffset(0);
    }
    return pen;
}

void strokeLine(QPainter& painter, QPointF from, QPointF to, const QPen& pen) {
    QPainterPath path(from);
    path.lineTo(to);
    painter.strokePath(path, pen);
}

void fillAndStrokeRoundedRect(QPainter& painter, const QRectF& rect, double radius, const QColor& fill,
                              const QColor& stroke, double lineWidth) {
    double r = VeltoMacChrome::clampedRadius(rect, radius);
    QPainterPath path;
    path.addRoundedRect(rect, r, r);
    // Filling first leaves the whole outline visible, since half of the stroke lies inside the
    // edge.
    painter.fillPath(path, fill);
    painter.strokePath(path, diagramPen(stroke, lineWidth));
}

void drawBackgroundCard(QPainter& painter, const VeltoTheme& theme, const QRectF& rect) {
    double radius = VeltoMacChrome::clampedRadius(rect, 12);
    QPainterPath card;
    card.addRoundedRect(rect, radius, radius);
    painter.fillPath(card, colorAt(theme.surface, 0.42));
}

void drawArrowhead(QPainter& painter, const QColor& color, QPointF tip, QPointF from) {
    // The angle of the line's direction; both back corners lie 8 from the tip, 0.55 radians to
    // either side of the way back. For a tip at (100, 50) coming from (0, 50) the angle is 0 and
    // the corners are near (93.2, 54.2) and (93.2, 45.8).
    double angle = std::atan2(tip.y() - from.y(), tip.x() - from.x());
    QPainterPath path(tip);
    path.lineTo(tip.x() - arrowheadSide * std::cos(angle - arrowheadHalfAngle),
                tip.y() - arrowheadSide * std::sin(angle - arrowheadHalfAngle));
    path.lineTo(tip.x() - arrowheadSide * std::cos(angle + arrowheadHalfAngle),
                tip.y() - arrowheadSide * std::sin(angle + arrowheadHalfAngle));
    path.closeSubpath();
    painter.fillPath(path, color);
}

void drawEdgeLabel(VeltoTextPainter& textPainter, std::string_view label, const VeltoTheme& theme, QPointF center) {
    VeltoTextAttributes attributes;
    attributes.font = theme.bodyFont(10.5, VeltoFontWeight::medium);
    attributes.foreground = VeltoColors::qColor(theme.mutedText);
    attributes.background = VeltoColors::qColor(theme.surface);
    VeltoAttributedLine text;
    text.append(label, attributes);
    // Measured with the attributes it is drawn in, so the centring holds: a label of 40 by 14
    // around (100, 50) starts at (80, 43).
    QSizeF size = naturalSize(text);
    VeltoTextFrame::drawAtPoint(text, textPainter,
                                QPointF(center.x() - size.width() / 2, center.y() - size.height() / 2));
}

bool drawUnavailableCard(QPainter& painter, VeltoTextPainter& textPainter, std::string_view message,
                         const VeltoTheme& theme, const QRectF& rect) {
    // The inset keeps the outline inside the given rectangle, as a stroke of width 1 reaches half
    // a point beyond its path.
    fillAndStrokeRoundedRect(painter, rect.adjusted(1, 1, -1, -1), 9, colorAt(theme.danger, 0.07),
                             colorAt(theme.danger, 0.35), 1);
    VeltoTextAttributes attributes;
    attributes.font = theme.monoFont(11.5, VeltoFontWeight::regular);
    attributes.foreground = VeltoColors::qColor(theme.danger);
    VeltoAttributedLine text;
    text.append(message, attributes);
    QRectF textRect = rect.adjusted(12, 12, -12, -12);
    VeltoTextFrame frame(text, textRect.width());
    frame.draw(textPainter, textRect, VeltoTextFrame::Fit::clipped);
    return true;
}

bool drawUnavailableCard(QPainter& painter, std::string_view message, const VeltoTheme& theme, const QRectF& rect) {
    VeltoQPainterTextPainter textPainter(painter);
    return drawUnavailableCard(painter, textPainter, message, theme, rect);
}

// Both limits are bounding rectangles, so the answer may be larger than what can really change but
// not smaller. Limits that do not overlap give an empty rectangle, not none: nothing shows, rather
// than everything.
std::optional<QRectF> paintableArea(const QPainter& painter) {
    std::optional<QRectF> area;
    if (const QPaintEngine* engine = painter.paintEngine(); engine != nullptr && !engine->systemClip().isEmpty())
        area = QRectF(engine->systemClip().boundingRect());
    if (painter.hasClipping()) {
        // The painter reports its clip in its current coordinates, while the system clip is in
        // device pixels; mapping it lets the two be intersected.
        const QRectF clip = painter.deviceTransform().mapRect(painter.clipBoundingRect());
        area = area ? area->intersected(clip) : clip;
    }
    return area;
}

bool mayShow(const QPainter& painter, const std::optional<QRectF>& area, const QRectF& rect) {
    // Under rotation the mapped rectangle is a bounding box, which errs towards drawing. A
    // rectangle without width or height intersects nothing, so the bounds of a straight line need
    // some thickness.
    return !area || area->intersects(painter.deviceTransform().mapRect(rect));
}

} // namespace velto::MermaidRenderer
