#pragma once

#include <QColor>
#include <QLineF>
#include <QPainterPath>
#include <QPointF>
#include <QRawFont>
#include <QRectF>

#include <cstdint>
#include <optional>
#include <span>

class QPainter;

namespace velto {

class VeltoImage;

// What drawing a text line asks of a painter: fills, glyph runs and lines,
// and for inline decorations paths and images, all in points. QPainter in
// use; a recorder in tests. A painter that draws no decorations may keep the
// empty path and image operations.
class VeltoTextPainter {
public:
    virtual ~VeltoTextPainter() = default;

    virtual void fillRect(const QRectF& rect, const QColor& color) = 0;
    // Glyphs at absolute baseline positions.
    virtual void drawGlyphs(const QRawFont& font, std::span<const uint32_t> glyphs,
                            std::span<const QPointF> positions, const QColor& color) = 0;
    virtual void drawLine(const QLineF& line, double thickness, Qt::PenStyle style, const QColor& color) = 0;
    // A path filled with the winding rule.
    virtual void fillPath(const QPainterPath& path, const QColor& color);
    virtual void strokePath(const QPainterPath& path, double thickness, const QColor& color);
    // An image scaled into a rectangle with smooth transformation.
    virtual void drawImage(const QRectF& rect, const VeltoImage& image);
    // Clips what follows to a rectangle; none lifts the clip again.
    virtual void setClipRect(std::optional<QRectF> rect);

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
    ~VeltoQPainterTextPainter() override { setClipRect(std::nullopt); }
    VeltoQPainterTextPainter(const VeltoQPainterTextPainter&) = delete;
    VeltoQPainterTextPainter& operator=(const VeltoQPainterTextPainter&) = delete;

    void fillRect(const QRectF& rect, const QColor& color) override;
    void drawGlyphs(const QRawFont& font, std::span<const uint32_t> glyphs, std::span<const QPointF> positions,
                    const QColor& color) override;
    void drawLine(const QLineF& line, double thickness, Qt::PenStyle style, const QColor& color) override;
    void fillPath(const QPainterPath& path, const QColor& color) override;
    void strokePath(const QPainterPath& path, double thickness, const QColor& color) override;
    void drawImage(const QRectF& rect, const VeltoImage& image) override;
    // The painter's own clip comes back when the clip is lifted.
    void setClipRect(std::optional<QRectF> rect) override;

private:
    QPainter& painter_;
    bool clipped_ = false;
};

} // namespace velto
