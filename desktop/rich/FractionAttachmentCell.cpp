/*
 * Draws a fraction from two parts that were shaped when the cell was built, placing everything
 * downwards from the top of the frame.
 */
#include "desktop/rich/FractionAttachmentCell.hpp"

#include <algorithm>

namespace velto {

FractionAttachmentCell::FractionAttachmentCell(const VeltoAttributedLine& numerator,
                                               const VeltoAttributedLine& denominator, QColor lineColor,
                                               double cellScale, QSizeF measuredSize)
    : numerator_(numerator),
      denominator_(denominator),
      lineColor_(lineColor),
      cellScale_(cellScale),
      measuredSize_(measuredSize) {}

void FractionAttachmentCell::draw(VeltoTextPainter& painter, const QRectF& frame,
                                  std::optional<QColor> forcedColor) const {
    const double s = cellScale_;
    numerator_.drawWithTop(painter, numerator_.centredLeft(frame), frame.top(), forcedColor);
    // The denominator hangs from the rule, so moving the rule moves it too. With a numerator 20
    // high and a scale of 1.05, the rule lies 21 + 3.15 = 24.15 below the top.
    const double ruleY = frame.top() + numerator_.size().height() * s + 3 * s;
    denominator_.drawWithTop(painter, denominator_.centredLeft(frame), ruleY + 2 * s, forcedColor);
    painter.drawLine(QLineF(frame.left() + 2 * s, ruleY, frame.right() - 2 * s, ruleY), std::max(s, 0.8),
                     Qt::SolidLine, forcedColor.value_or(lineColor_));
}

} // namespace velto
