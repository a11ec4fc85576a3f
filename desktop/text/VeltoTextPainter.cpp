/*
 * Carries out text drawing on a QPainter; the base class leaves paths, images and clips empty. Pen
 * changes are undone within each call, but a clip holds one saved painter state open until the
 * next setClipRect or destruction, so outside saves and restores must balance in between.
 */
#include "desktop/text/VeltoTextPainter.hpp"

#include <QGlyphRun>
#include <QPainter>
#include <QPen>

#include "desktop/graphics/VeltoImage.hpp"

namespace velto {

void VeltoTextPainter::fillPath(const QPainterPath&, const QColor&) {}
void VeltoTextPainter::strokePath(const QPainterPath&, double, const QColor&) {}
void VeltoTextPainter::drawImage(const QRectF&, const VeltoImage&) {}
void VeltoTextPainter::setClipRect(std::optional<QRectF>) {}

void VeltoQPainterTextPainter::fillRect(const QRectF& rect, const QColor& color) {
    painter_.fillRect(rect, color);
}

void VeltoQPainterTextPainter::drawGlyphs(const QRawFont& font, std::span<const uint32_t> glyphs,
                                          std::span<const QPointF> positions, const QColor& color) {
    if (glyphs.empty()) return;
    QGlyphRun run;
    run.setRawFont(font);
    // The run refers to the caller's arrays without copying, so they must last until it is drawn.
    // Five glyphs with four positions draw four.
    run.setRawData(glyphs.data(), positions.data(), static_cast<int>(std::min(glyphs.size(), positions.size())));
    painter_.save();
    painter_.setPen(color);
    painter_.drawGlyphRun(QPointF(0, 0), run);
    painter_.restore();
}

void VeltoQPainterTextPainter::drawLine(const QLineF& line, double thickness, Qt::PenStyle style,
                                        const QColor& color) {
    painter_.save();
    QPen pen(color);
    pen.setWidthF(thickness);
    pen.setStyle(style);
    // Qt's default square cap would lengthen a 2-point line by 1 point at each end, into
    // neighbouring runs.
    pen.setCapStyle(Qt::FlatCap);
    painter_.setPen(pen);
    painter_.drawLine(line);
    painter_.restore();
}

void VeltoQPainterTextPainter::fillPath(const QPainterPath& path, const QColor& color) {
    QPainterPath filled(path);
    filled.setFillRule(Qt::WindingFill);
    painter_.fillPath(filled, color);
}

void VeltoQPainterTextPainter::strokePath(const QPainterPath& path, double thickness, const QColor& color) {
    QPen pen(color);
    pen.setWidthF(thickness);
    painter_.strokePath(path, pen);
}

void VeltoQPainterTextPainter::drawImage(const QRectF& rect, const VeltoImage& image) { image.draw(painter_, rect); }

void VeltoQPainterTextPainter::setClipRect(std::optional<QRectF> rect) {
    // Restoring first makes a new clip replace the last one instead of narrowing it; the painter's
    // own clip still applies.
    if (clipped_) painter_.restore();
    clipped_ = rect.has_value();
    if (!rect) return;
    painter_.save();
    painter_.setClipRect(*rect, Qt::IntersectClip);
}

} // namespace velto
