#pragma once

#include <optional>

#include "desktop/rich/MathCellPart.hpp"
#include "desktop/text/VeltoTextAttachmentCell.hpp"

namespace velto {

// A base with a part set over it, under it, or both, each centred.
class MathStackAttachmentCell final : public VeltoTextAttachmentCell {
public:
    static constexpr double gap = 2;

    MathStackAttachmentCell(const VeltoAttributedLine& base, const std::optional<VeltoAttributedLine>& over,
                            const std::optional<VeltoAttributedLine>& under, QSizeF measured);

    QSizeF cellSize() const override { return measured_; }
    // -2, lowered further by the height of the part under the base.
    double cellBaselineOffset() const override;
    void draw(VeltoTextPainter& painter, const QRectF& frame, std::optional<QColor> forcedColor) const override;

    const MathCellPart& base() const { return base_; }
    const std::optional<MathCellPart>& over() const { return over_; }
    const std::optional<MathCellPart>& under() const { return under_; }

private:
    MathCellPart base_;
    std::optional<MathCellPart> over_;
    std::optional<MathCellPart> under_;
    QSizeF measured_;
};

} // namespace velto
