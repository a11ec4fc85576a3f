/*
 * Shapes a piece of text once and then draws it from either its top or its bottom edge, by
 * converting that edge to the baseline the text line is drawn on.
 */
#include "desktop/rich/MathCellPart.hpp"

namespace velto {

MathCellPart::MathCellPart(const VeltoAttributedLine& text)
    : text_(text), line_(text), size_(line_.naturalSize()) {}

void MathCellPart::drawWithTop(VeltoTextPainter& painter, double left, double top,
                               std::optional<QColor> forcedColor) const {
    line_.draw(painter, QPointF(left, top + ascent()), false, forcedColor);
}

void MathCellPart::drawWithBottom(VeltoTextPainter& painter, double left, double bottom,
                                  std::optional<QColor> forcedColor) const {
    line_.draw(painter, QPointF(left, bottom - descent()), false, forcedColor);
}

MathCellPart mathCellGlyph(std::u16string_view glyph, const VeltoFont& font, const QColor& color) {
    VeltoTextAttributes attributes;
    attributes.font = font;
    attributes.foreground = color;
    return MathCellPart(VeltoAttributedLine(glyph, std::move(attributes)));
}

} // namespace velto
