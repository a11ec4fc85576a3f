#pragma once

#include <optional>
#include <string>

#include "desktop/rich/MathCellPart.hpp"
#include "desktop/text/VeltoTextAttachmentCell.hpp"

namespace velto {

// A body with an accent glyph above it, or a rule above or below it.
class MathDecorationAttachmentCell final : public VeltoTextAttachmentCell {
public:
    static constexpr double baselineOffset = -2;
    static constexpr double underlineLift = 2;   // the body's lift above a rule below it
    static constexpr double ruleInset = 1;       // the rule's centre inside the top or bottom edge
    static constexpr double ruleThickness = 0.9;

    // The accent is set in the system font at max(0.28 x height, 8) points,
    // medium weight.
    MathDecorationAttachmentCell(const VeltoAttributedLine& body, std::optional<std::u16string> decoration,
                                 QColor color, bool drawOverline, bool drawUnderline, QSizeF measured);

    QSizeF cellSize() const override { return measured_; }
    double cellBaselineOffset() const override { return baselineOffset; }
    void draw(VeltoTextPainter& painter, const QRectF& frame, std::optional<QColor> forcedColor) const override;

    const MathCellPart& body() const { return body_; }
    const std::optional<std::u16string>& decoration() const { return decoration_; }
    const QColor& color() const { return color_; }
    bool drawsOverline() const { return drawOverline_; }
    bool drawsUnderline() const { return drawUnderline_; }

private:
    MathCellPart body_;
    std::optional<std::u16string> decoration_;
    QColor color_;
    bool drawOverline_ = false;
    bool drawUnderline_ = false;
    QSizeF measured_;
    std::optional<MathCellPart> glyph_;
};

} // namespace velto
