/*
 * Turns fonts, rectangles and callout kinds into painter calls. Strings go through textLine to
 * become a shaped line, which is then measured or placed on its baseline; shapes become paths that
 * are filled or stroked with a common pen style. Shaped widths and face metrics arrive in 1/65536
 * point and are divided down here. The callout title row is drawn and measured from the same
 * symbol advance, title and separator, so a change to one of these moves both.
 */
#include "desktop/text/VeltoMacChrome.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>

#include "desktop/fonts/VeltoFontResolver.hpp"
#include "desktop/text/VeltoShapingFaces.hpp"
#include "desktop/text/VeltoTextLine.hpp"
#include "desktop/theme/VeltoColor.hpp"

namespace velto::VeltoMacChrome {

namespace {

// The values are still in 1/65536 point, so callers divide: 786432 is 12 points.
const VeltoFontMetrics& metricsOf(const VeltoFont& font) {
    return VeltoShapingFaces::scaled(VeltoShapingFaces::face(font.face), font.size).metrics;
}

// Between a callout kind's title and the custom title.
constexpr std::string_view calloutTitleSeparator = "  ";

// The room a callout's symbol takes before its title, the gap included;
// none without a symbol.
double calloutSymbolAdvance(CalloutKind kind, const VeltoFont& font) {
    // The symbol is a square as wide as the font size, followed by a gap of 6: a 13 point font
    // gives 19.
    return hasSymbol(calloutSymbolName(kind)) && font.size > 0 ? font.size + 6.0 : 0;
}

QPen strokePen(const QColor& color, double width) {
    // Flat caps end a line exactly at its end points, and miter joins keep the corners of a
    // rectangle sharp.
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    return pen;
}

void strokePath(QPainter& painter, const QPainterPath& path, const QPen& pen) {
    // The hint is set after the save, so the restore also brings back the caller's antialiasing
    // setting.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.strokePath(path, pen);
    painter.restore();
}

} // namespace

VeltoTextLine textLine(std::string_view text, const VeltoFont& font, const QColor& color) {
    VeltoTextAttributes attributes;
    attributes.font = font;
    attributes.foreground = color;
    VeltoAttributedLine line;
    line.append(text, attributes);
    return VeltoTextLine(std::move(line));
}

QPainterPath roundedPath(const QRectF& rect, double radius) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const double r = clampedRadius(rect, radius);
    if (r > 0)
        path.addRoundedRect(rect, r, r);
    else
        path.addRect(rect);
    return path;
}

double ascender(const VeltoFont& font) { return metricsOf(font).ascent / 65536.0; }
// Descent and underline position are stored as distances below the baseline, hence the sign
// change: a descent of 196608 gives -3.
double descender(const VeltoFont& font) { return -metricsOf(font).descent / 65536.0; }
double underlinePosition(const VeltoFont& font) { return -metricsOf(font).underlinePosition / 65536.0; }

double stringWidth(std::string_view text, const VeltoFont& font) {
    if (text.empty()) return 0;
    // The colour has no bearing on the width. The text is shaped anew on every call, so a line
    // that is also drawn is better built once with textLine.
    return textLine(text, font, Qt::black).width() / 65536.0;
}

double clampedRadius(const QRectF& rect, double radius) {
    // For a 40 by 10 rectangle, a radius of 8 becomes 5. A negative radius passes through
    // unchanged, and roundedPath then draws square corners.
    return std::min(radius, std::min(rect.width(), rect.height()) / 2);
}

void strokeLine(QPainter& painter, QPointF from, QPointF to, const QColor& color, double lineWidth) {
    QPainterPath path(from);
    path.lineTo(to);
    strokePath(painter, path, strokePen(color, lineWidth));
}

void strokeDashedLine(QPainter& painter, QPointF from, QPointF to, const QColor& color) {
    QPen pen = strokePen(color, 1.0);
    pen.setDashPattern({3.0, 3.0}); // in units of the 1 pt width
    pen.setDashOffset(0);
    QPainterPath path(from);
    path.lineTo(to);
    strokePath(painter, path, pen);
}

void strokeRect(QPainter& painter, const QRectF& rect, const QColor& color, double lineWidth) {
    QPainterPath path;
    // The pen is centred on the edges, so half of lineWidth falls outside the rectangle, unlike
    // strokeRoundedRect.
    path.addRect(rect);
    strokePath(painter, path, strokePen(color, lineWidth));
}

void strokeRoundedRect(QPainter& painter, const QRectF& rect, const QColor& color, double cornerRadius) {
    if (!(rect.width() > 0) || !(rect.height() > 0)) return;
    // Half the 1 point pen lies on either side of the path, so the path moves in by 0.5: a 100 by
    // 20 rectangle is traced at 99 by 19 and the ink reaches exactly its edges. The radius is
    // clamped against the smaller rectangle.
    const QRectF inset = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    strokePath(painter, roundedPath(inset, cornerRadius), strokePen(color, 1.0));
}

void fillRect(QPainter& painter, const QRectF& rect, const QColor& color, double cornerRadius) {
    // Written as a negation so that a NaN size is turned away along with zero and negative ones.
    if (!(rect.width() > 0) || !(rect.height() > 0)) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(roundedPath(rect, cornerRadius), color);
    painter.restore();
}

void drawString(QPainter& painter, std::string_view text, const VeltoFont& font, const QColor& color, QPointF at,
                bool flipped) {
    if (text.empty()) return;
    const VeltoTextLine line = textLine(text, font, color);
    painter.save();
    // The line is drawn from its baseline, so a top position is moved down by the ascent: top 10
    // with an ascent of 12 puts the baseline at 22.
    line.draw(painter, flipped ? QPointF(at.x(), at.y() + ascender(font)) : at);
    painter.restore();
}

void drawStringEndingAt(QPainter& painter, std::string_view text, QPointF endingAt, const VeltoFont& font,
                        const QColor& color, bool flipped) {
    if (text.empty()) return;
    drawLineEndingAt(painter, textLine(text, font, color), endingAt, font, flipped);
}

void drawLineEndingAt(QPainter& painter, const VeltoTextLine& line, QPointF endingAt, const VeltoFont& font,
                      bool flipped) {
    const double x = endingAt.x() - line.width() / 65536.0;
    painter.save();
    line.draw(painter, QPointF(x, flipped ? endingAt.y() + ascender(font) : endingAt.y()));
    painter.restore();
}

void drawCalloutTitle(QPainter& painter, std::string_view customTitle, CalloutKind kind, const VeltoFont& font,
                      const QColor& color, double x, double y, double height, bool flipped) {
    // The side comes from the base font, not the bold one, to agree with calloutSymbolAdvance.
    const double side = font.size;
    if (auto image = symbolImage(calloutSymbolName(kind), color, side, painter.device() ? painter.device()->devicePixelRatioF() : 1)) {
        // Qt painters are never flipped: the symbol is drawn upright either way.
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // Just the symbol is centred in the row: with height 20 and side 14 it starts 3 below y.
        // The text is placed from y itself.
        painter.drawImage(QRectF(x, y + (height - side) / 2, side, side), *image);
        painter.restore();
    }
    x += calloutSymbolAdvance(kind, font);
    std::string text(calloutTitle(kind));
    if (!customTitle.empty()) {
        text += calloutTitleSeparator;
        text += customTitle;
    }
    drawString(painter, text, calloutTitleFont(font), color, QPointF(x, y), flipped);
}

VeltoFont calloutTitleFont(const VeltoFont& font) { return VeltoFontManager::convertToBold(font); }

double calloutCustomTitleX(CalloutKind kind, const VeltoFont& font) {
    std::string lead(calloutTitle(kind));
    lead += calloutTitleSeparator;
    // Mirrors the steps of drawCalloutTitle: the symbol's room from the base font, then the title
    // and separator measured in bold. Measuring with the base font would put the result off the
    // drawn text.
    return calloutSymbolAdvance(kind, font) + stringWidth(lead, calloutTitleFont(font));
}

void drawTaskCheckbox(QPainter& painter, const QRectF& rect, bool checked, const QColor& color, double cornerRadius,
                      double lineWidth, double markInset) {
    if (!(rect.width() > 0) || !(rect.height() > 0)) return;
    const double half = lineWidth / 2;
    // Moved in by half the line width so that the outline stays inside the rectangle.
    const QPainterPath box = roundedPath(rect.adjusted(half, half, -half, -half), cornerRadius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (checked) {
        painter.fillPath(box, Qt::black);
        // The mark is inset from the outer rectangle, not from the box: a 14 point square with an
        // inset of 4 leaves a 6 point mark. An inset of half the side or more leaves none.
        const QRectF mark = rect.adjusted(markInset, markInset, -markInset, -markInset);
        if (mark.width() > 0 && mark.height() > 0) {
            QPainterPath inner;
            inner.addRect(mark);
            painter.fillPath(inner, color);
        }
    }
    // Stroked last, so the outline lies over the edge of the black fill.
    painter.strokePath(box, strokePen(color, lineWidth));
    painter.restore();
}

std::string_view calloutSymbolName(CalloutKind kind) {
    switch (kind) {
    case CalloutKind::note: return "info.circle";
    case CalloutKind::tip: return "lightbulb";
    case CalloutKind::important: return "exclamationmark.bubble";
    case CalloutKind::warning: return "exclamationmark.triangle";
    case CalloutKind::caution: return "exclamationmark.octagon";
    }
    // Reached for a value outside the enumerators, which is treated as a note here and in the two
    // functions below. Leaving out a default case lets compilers warn when a new kind is not
    // handled.
    return "info.circle";
}

std::string_view calloutTitle(CalloutKind kind) {
    switch (kind) {
    case CalloutKind::note: return "Note";
    case CalloutKind::tip: return "Tip";
    case CalloutKind::important: return "Important";
    case CalloutKind::warning: return "Warning";
    case CalloutKind::caution: return "Caution";
    }
    return "Note";
}

QColor calloutColor(CalloutKind kind, const VeltoThemeDefinition& theme) {
    switch (kind) {
    case CalloutKind::note: return VeltoColors::qColor(theme.blueAccent);
    case CalloutKind::tip: return VeltoColors::qColor(theme.success);
    case CalloutKind::important: return VeltoColors::qColor(theme.accent);
    case CalloutKind::warning: return VeltoColors::qColor(theme.warmAccent);
    case CalloutKind::caution: return VeltoColors::qColor(theme.danger);
    }
    return VeltoColors::qColor(theme.blueAccent);
}

} // namespace velto::VeltoMacChrome
