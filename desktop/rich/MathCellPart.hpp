#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>

#include <optional>

#include "desktop/text/VeltoAttributedLine.hpp"
#include "desktop/text/VeltoTextLine.hpp"
#include "desktop/text/VeltoTextPainter.hpp"

namespace velto {

// A laid-out part of a math cell: its text shaped once when the cell is
// built, and its natural size. Drawing never shapes again. A part drawn
// with its top at y has its baseline at y + its ascent; with its bottom at
// y, at y - its descent.
class MathCellPart {
public:
    explicit MathCellPart(const VeltoAttributedLine& text);

    const VeltoAttributedLine& text() const { return text_; }
    const QSizeF& size() const { return size_; }
    double ascent() const { return line_.ascent() / 65536.0; }
    double descent() const { return line_.descent() / 65536.0; }

    // The left x that centres the part in `frame`.
    double centredLeft(const QRectF& frame) const { return frame.center().x() - size_.width() / 2; }

    void drawWithTop(VeltoTextPainter& painter, double left, double top, std::optional<QColor> forcedColor) const;
    void drawWithBottom(VeltoTextPainter& painter, double left, double bottom,
                        std::optional<QColor> forcedColor) const;

private:
    VeltoAttributedLine text_;
    VeltoTextLine line_;
    QSizeF size_;
};

// A single glyph of a cell (an accent or a delimiter) in one font and colour.
MathCellPart mathCellGlyph(std::u16string_view glyph, const VeltoFont& font, const QColor& color);

} // namespace velto
