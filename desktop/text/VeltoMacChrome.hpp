#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <optional>
#include <string>
#include <string_view>

#include "desktop/fonts/VeltoFont.hpp"
#include "desktop/text/VeltoTextLine.hpp"
#include "editor/theme/VeltoThemeDefinition.hpp"
#include "markdown/syntax/CalloutKind.hpp"

class QPainter;

namespace velto {

// Small drawing primitives shared by the canvas, page and rich-block drawing,
// plus the symbol, title and colour of each callout kind. Every primitive
// saves the painter's state and restores it before returning. Text goes
// through the text system's shaped lines, never QPainter::drawText.
namespace VeltoMacChrome {

// The system's red, yellow, green and blue (sRGB).
inline const QColor systemRed = QColor::fromRgbF(1.0f, 0.231f, 0.188f);
inline const QColor systemYellow = QColor::fromRgbF(1.0f, 0.8f, 0.0f);
inline const QColor systemGreen = QColor::fromRgbF(0.204f, 0.78f, 0.349f);
inline const QColor systemBlue = QColor::fromRgbF(0.0f, 0.478f, 1.0f);

// The wave colours of spelling and grammar marks.
inline const QColor spellingWaveColor = systemRed;
inline const QColor grammarWaveColor = systemBlue;

// Face metrics in points with the baseline at 0 and y upwards: the ascender
// is positive, the descender and the underline position are negative below
// the baseline.
double ascender(const VeltoFont& font);
double descender(const VeltoFont& font);
double underlinePosition(const VeltoFont& font);
// The advance width of one line of text in a face, in points.
double stringWidth(std::string_view text, const VeltoFont& font);

// A radius above half the shorter side is clamped to that half.
double clampedRadius(const QRectF& rect, double radius);

// A rounded rectangle (a plain one when the radius is not above 0), winding fill.
QPainterPath roundedPath(const QRectF& rect, double radius);

void strokeLine(QPainter& painter, QPointF from, QPointF to, const QColor& color, double lineWidth);
// 1 pt wide, dashes of 3 on and 3 off.
void strokeDashedLine(QPainter& painter, QPointF from, QPointF to, const QColor& color);
void strokeRect(QPainter& painter, const QRectF& rect, const QColor& color, double lineWidth);
// A 1 pt outline lying wholly inside the rectangle.
void strokeRoundedRect(QPainter& painter, const QRectF& rect, const QColor& color, double cornerRadius);
// Rounded when the radius is above 0.
void fillRect(QPainter& painter, const QRectF& rect, const QColor& color, double cornerRadius);
// One line of text from a point: the top of its line box when `flipped`,
// else its baseline.
void drawString(QPainter& painter, std::string_view text, const VeltoFont& font, const QColor& color, QPointF at,
                bool flipped);
// The same, ending at the point's x.
void drawStringEndingAt(QPainter& painter, std::string_view text, QPointF endingAt, const VeltoFont& font,
                        const QColor& color, bool flipped);
// `text` in `font` and `color` as one shaped line, to draw many times.
VeltoTextLine textLine(std::string_view text, const VeltoFont& font, const QColor& color);
// A line shaped in `font` drawn as drawStringEndingAt draws its text.
void drawLineEndingAt(QPainter& painter, const VeltoTextLine& line, QPointF endingAt, const VeltoFont& font,
                      bool flipped);
// A callout's title row: the kind's symbol (when there is one), then its
// title and, when not empty, two spaces and the custom title, in bold.
void drawCalloutTitle(QPainter& painter, std::string_view customTitle, CalloutKind kind, const VeltoFont& font,
                      const QColor& color, double x, double y, double height, bool flipped);
// The face a callout's title row is set in: the base font made bold.
VeltoFont calloutTitleFont(const VeltoFont& font);
// How far right of the row's x a callout's title row sets its custom title:
// past the symbol, the kind's title and the two spaces.
double calloutCustomTitleX(CalloutKind kind, const VeltoFont& font);
void drawTaskCheckbox(QPainter& painter, const QRectF& rect, bool checked, const QColor& color, double cornerRadius,
                      double lineWidth, double markInset);

std::string_view calloutSymbolName(CalloutKind kind);
std::string_view calloutTitle(CalloutKind kind);
QColor calloutColor(CalloutKind kind, const VeltoThemeDefinition& theme);

// A named symbol of our own set, `side` points square at the painter's
// device pixel ratio, filled with `tint`; none for an unknown name.
std::optional<QImage> symbolImage(std::string_view name, const QColor& tint, double side, double pixelRatio = 1);
// Whether our own set has a symbol of that name.
bool hasSymbol(std::string_view name);
// The side of a toolbar symbol in points: the cap height of `font` in its
// semibold weight plus 1.5, rounded up to a whole number.
double toolbarSymbolSide(QFont font);
// A toolbar icon of a named symbol tinted with a colour, as tall as
// `toolbarSymbolSide` of the application font; none for an unknown name.
std::optional<QIcon> tintedSymbolImage(std::string_view name, const QColor& color);

} // namespace VeltoMacChrome

} // namespace velto
