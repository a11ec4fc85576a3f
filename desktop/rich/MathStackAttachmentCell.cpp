/*
 * Draws up to three centred parts from the frame's bottom edge upward: under, base, over. The
 * measured size comes from the caller and must already include the gaps.
 */
#include "desktop/rich/MathStackAttachmentCell.hpp"

namespace velto {
namespace {

std::optional<MathCellPart> partOf(const std::optional<VeltoAttributedLine>& text) {
    if (!text) return std::nullopt;
    return MathCellPart(*text);
}

} // namespace

MathStackAttachmentCell::MathStackAttachmentCell(const VeltoAttributedLine& base,
                                                 const std::optional<VeltoAttributedLine>& over,
                                                 const std::optional<VeltoAttributedLine>& under, QSizeF measured)
    : base_(base), over_(partOf(over)), under_(partOf(under)), measured_(measured) {}

// With an under part 10 high the offset is -12; without one it is -2.
double MathStackAttachmentCell::cellBaselineOffset() const {
    return -gap - (under_ ? under_->size().height() : 0);
}

void MathStackAttachmentCell::draw(VeltoTextPainter& painter, const QRectF& frame,
                                   std::optional<QColor> forcedColor) const {
    // Tracks the bottom edge of the next part. From 100, an under part 10 high puts the base's
    // bottom at 88, and a base 20 high puts the over part's at 66.
    double bottom = frame.bottom();
    if (under_) {
        under_->drawWithBottom(painter, under_->centredLeft(frame), bottom, forcedColor);
        bottom -= under_->size().height() + gap;
    }
    base_.drawWithBottom(painter, base_.centredLeft(frame), bottom, forcedColor);
    if (over_) {
        over_->drawWithBottom(painter, over_->centredLeft(frame), bottom - base_.size().height() - gap, forcedColor);
    }
}

} // namespace velto
