#pragma once

#include <QColor>
#include <QLineF>
#include <QPointF>
#include <QRawFont>
#include <QRectF>

#include <cstdint>
#include <span>

class QPainter;

namespace velto {

// What drawing a text line asks of a painter: fills, glyph runs and lines,
// all in points. QPainter in use; a recorder in tests.
class VeltoTextPainter {
public:
    virtual ~VeltoTextPainter() = default;

    virtual void fillRect(const QRectF& rect, const QColor& color) = 0;
    // Glyphs at absolute baseline positions.
    virtual void drawGlyphs(const QRawFont& font, std::span<const uint32_t> glyphs,
                            std::span<const QPointF> positions, const QColor& color) = 0;
    virtual void drawLine(const QLineF& line, double thickness, Qt::PenStyle style, const QColor& color) = 0;

protected:
    VeltoTextPainter() = default;
    VeltoTextPainter(const VeltoTextPainter&) = default;
    VeltoTextPainter& operator=(const VeltoTextPainter&) = default;
};

// Draws on a QPainter with `drawGlyphRun`; the painter's state is restored
// after every call.
class VeltoQPainterTextPainter final : public VeltoTextPainter {
public:
    explicit VeltoQPainterTextPainter(QPainter& painter) : painter_(painter) {}

    void fillRect(const QRectF& rect, const QColor& color) override;
    void drawGlyphs(const QRawFont& font, std::span<const uint32_t> glyphs, std::span<const QPointF> positions,
                    const QColor& color) override;
    void drawLine(const QLineF& line, double thickness, Qt::PenStyle style, const QColor& color) override;

private:
    QPainter& painter_;
};

} // namespace velto
