#pragma once

#include <optional>
#include <vector>

#include "desktop/rich/MathCellPart.hpp"
#include "desktop/text/VeltoTextAttachmentCell.hpp"
#include "markdown/math/MathEnumerations.hpp"

namespace velto {

// A grid of laid-out cells between the delimiters of its environment. Rows
// may differ in length; a missing cell leaves its column empty.
class MathMatrixAttachmentCell final : public VeltoTextAttachmentCell {
public:
    static constexpr double gridTop = 4;         // below the top edge
    static constexpr double gridLeft = 14;       // right of the left edge
    static constexpr double columnGap = 16;
    static constexpr double rowGap = 8;
    static constexpr double baselineFactor = -0.42; // of the height

    // The delimiters are single glyphs of `delimiterFont`, not stretched.
    MathMatrixAttachmentCell(MathEnvironment environment, const std::vector<std::vector<VeltoAttributedLine>>& rows,
                             QColor color, const VeltoFont& delimiterFont, std::vector<double> columnWidths,
                             std::vector<double> rowHeights, QSizeF measured);

    QSizeF cellSize() const override { return measured_; }
    double cellBaselineOffset() const override { return baselineFactor * measured_.height(); }
    void draw(VeltoTextPainter& painter, const QRectF& frame, std::optional<QColor> forcedColor) const override;

    MathEnvironment environment() const { return environment_; }
    const std::vector<std::vector<MathCellPart>>& rows() const { return rows_; }
    const QColor& color() const { return color_; }
    const VeltoFont& delimiterFont() const { return delimiterFont_; }
    const std::vector<double>& columnWidths() const { return columnWidths_; }
    const std::vector<double>& rowHeights() const { return rowHeights_; }

    // The left and right delimiters of an environment; empty for none.
    static std::pair<std::u16string_view, std::u16string_view> delimiters(MathEnvironment environment);

private:
    MathEnvironment environment_;
    std::vector<std::vector<MathCellPart>> rows_;
    QColor color_;
    VeltoFont delimiterFont_;
    std::vector<double> columnWidths_;
    std::vector<double> rowHeights_;
    QSizeF measured_;
    std::optional<MathCellPart> left_;
    std::optional<MathCellPart> right_;

    void drawDelimiter(VeltoTextPainter& painter, const MathCellPart& glyph, double left, const QRectF& frame,
                       std::optional<QColor> forcedColor) const;
};

} // namespace velto
