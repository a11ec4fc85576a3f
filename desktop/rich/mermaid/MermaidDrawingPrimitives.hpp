#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <cstddef>
#include <optional>
#include <string_view>

#include "desktop/theme/VeltoTheme.hpp"

class QPainter;
class QPen;

namespace velto {
class VeltoTextPainter;
}

namespace velto::MermaidRenderer {

inline constexpr double arrowheadSide = 8;
inline constexpr std::size_t cancellationStride = 256; // elements drawn between asks
inline constexpr double arrowheadHalfAngle = 0.55; // radians off the axis

// A filled triangle with its tip at `tip`, pointing away from `from` (along
// +x when they coincide). Not stroked.
void drawArrowhead(QPainter& painter, const QColor& color, QPointF tip, QPointF from);

// One line in the body face at 10.5 medium, `mutedText` on a `surface` run
// background, centred on `center` both ways; never wrapped or clipped.
void drawEdgeLabel(VeltoTextPainter& text, std::string_view label, const VeltoTheme& theme, QPointF center);

// The stand-in for a diagram that could not be drawn: a `danger` card in
// `rect` inset by 1 and the message wrapped by word in the monospaced face,
// clipped to `rect` inset by 12. Always answers true. Text goes through
// `text`, which draws on the same painter.
bool drawUnavailableCard(QPainter& painter, VeltoTextPainter& text, std::string_view message, const VeltoTheme& theme,
                         const QRectF& rect);
bool drawUnavailableCard(QPainter& painter, std::string_view message, const VeltoTheme& theme, const QRectF& rect);

// The translucent card behind a diagram: `rect` rounded by 12, in `surface`
// at alpha 0.42.
void drawBackgroundCard(QPainter& painter, const VeltoTheme& theme, const QRectF& rect);

// The part of the device a painter can still change, in device pixels: the
// paint event's region and the painter's own clip; none when nothing limits it.
std::optional<QRectF> paintableArea(const QPainter& painter);
// Whether a rectangle in the painter's current coordinates may show in the
// paintable area; a drawing passes over what cannot.
bool mayShow(const QPainter& painter, const std::optional<QRectF>& area, const QRectF& rect);

// The theme colour `token` with its alpha replaced by `alpha`.
QColor colorAt(const VeltoColor& token, double alpha);

// A pen of the platform's caps and joins, solid or dashed `on` points on and
// `off` points off (converted to the pen's width units), from phase 0.
QPen diagramPen(const QColor& color, double width, double on = 0, double off = 0);

// Strokes the straight line from `from` to `to`.
void strokeLine(QPainter& painter, QPointF from, QPointF to, const QPen& pen);

// Fills, then strokes at `lineWidth`, a rectangle rounded by `radius`
// clamped to half its shorter side.
void fillAndStrokeRoundedRect(QPainter& painter, const QRectF& rect, double radius, const QColor& fill,
                              const QColor& stroke, double lineWidth);

} // namespace velto::MermaidRenderer
