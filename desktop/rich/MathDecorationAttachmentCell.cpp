/*
 * Draws a body at the bottom of the frame, with an accent glyph or a rule in the space left over.
 */
#include "desktop/rich/MathDecorationAttachmentCell.hpp"

#include <algorithm>

#include "desktop/fonts/VeltoFontResolver.hpp"

namespace velto {

MathDecorationAttachmentCell::MathDecorationAttachmentCell(const VeltoAttributedLine& body,
                                                           std::optional<std::u16string> decoration, QColor color,
                                                           bool drawOverline, bool drawUnderline, QSizeF measured)
    : body_(body),
      decoration_(std::move(decoration)),
      color_(color),
      drawOverline_(drawOverline),
      drawUnderline_(drawUnderline),
      measured_(measured) {
    if (decoration_) {
        // Shaped here so that `draw` only places it. A cell 40 high gives an accent of 11.2
        // points; one 20 high would give 5.6 and is raised to 8.
        const double size = std::max(0.28 * measured_.height(), 8.0);
        glyph_ = mathCellGlyph(*decoration_, VeltoFontResolver::systemFont(size, VeltoFontWeight::medium), color_);
    }
}

void MathDecorationAttachmentCell::draw(VeltoTextPainter& painter, const QRectF& frame,
                                        std::optional<QColor> forcedColor) const {
    // The lift leaves room below the body for the underline.
    body_.drawWithBottom(painter, frame.left(), frame.bottom() - (drawUnderline_ ? underlineLift : 0), forcedColor);
    if (glyph_) glyph_->drawWithTop(painter, glyph_->centredLeft(frame), frame.top(), forcedColor);
    if (!drawOverline_ && !drawUnderline_) return;
    // One rule at most is drawn: with both flags set, the overline wins, though the body is still
    // lifted.
    const double y = drawOverline_ ? frame.top() + ruleInset : frame.bottom() - ruleInset;
    painter.drawLine(QLineF(frame.left(), y, frame.right(), y), ruleThickness, Qt::SolidLine,
                     forcedColor.value_or(color_));
}

} // namespace velto
