#pragma once

#include <optional>

#include "desktop/rich/MathCellPart.hpp"
#include "desktop/text/VeltoTextAttachmentCell.hpp"

namespace velto {

// A numerator over a rule over a denominator, each part centred. The cell's
// scale (1.05 in display math, 0.92 inline) scales the gaps and the rule,
// not the parts.
class FractionAttachmentCell final : public VeltoTextAttachmentCell {
public:
    static constexpr double baselineFactor = -0.34; // of the height

    FractionAttachmentCell(const VeltoAttributedLine& numerator, const VeltoAttributedLine& denominator,
                           QColor lineColor, double cellScale, QSizeF measuredSize);

    QSizeF cellSize() const override { return measuredSize_; }
    double cellBaselineOffset() const override { return baselineFactor * measuredSize_.height(); }
    void draw(VeltoTextPainter& painter, const QRectF& frame, std::optional<QColor> forcedColor) const override;

    const MathCellPart& numerator() const { return numerator_; }
    const MathCellPart& denominator() const { return denominator_; }
    const QColor& lineColor() const { return lineColor_; }
    double cellScale() const { return cellScale_; }

private:
    MathCellPart numerator_;
    MathCellPart denominator_;
    QColor lineColor_;
    double cellScale_ = 1;
    QSizeF measuredSize_;
};

} // namespace velto
