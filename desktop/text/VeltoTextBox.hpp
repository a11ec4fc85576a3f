#pragma once

#include <QColor>
#include <QRectF>

#include <optional>
#include <vector>

#include "desktop/text/VeltoAttributedLine.hpp"
#include "desktop/text/VeltoTextFrame.hpp"
#include "desktop/text/VeltoTextPainter.hpp"

namespace velto {

// Wrapped text in a rectangle. The text breaks by word as a text frame
// breaks it; lines stack from the top by ascent + descent + leading, plus
// the extra spacing, and stop at the rectangle's height. When text is left
// over, the last line shown is cut to end in "…" within the width. Lines
// are aligned by the text's paragraph style (left or centred).
class VeltoTextBox {
public:
    VeltoTextBox(const VeltoAttributedLine& text, const QRectF& rect, double lineSpacing = 0);

    // The lines shown, from the top.
    const std::vector<VeltoTextFrame::Line>& lines() const { return lines_; }

    void draw(VeltoTextPainter& painter, std::optional<QColor> forcedColor = std::nullopt) const;

private:
    QRectF rect_;
    double lineSpacing_ = 0;
    bool centred_ = false;
    std::vector<VeltoTextFrame::Line> lines_;
};

} // namespace velto
