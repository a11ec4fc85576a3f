#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>

#include <optional>

#include "desktop/text/VeltoTextAttributes.hpp"

namespace velto {

class VeltoTextPainter;

// A picture that sits in a text as one character and draws itself: the
// two-dimensional parts of typeset math. Immutable once built, so one cell
// may be drawn from any thread and for several texts at once. Its character
// is as wide as the cell; for a cell of height h and baseline offset y
// (y <= 0 lowers it), ascent = h + y and descent = -y.
class VeltoTextAttachmentCell {
public:
    virtual ~VeltoTextAttachmentCell() = default;

    virtual QSizeF cellSize() const = 0;
    // Vertical offset of the cell's bottom from the baseline, in points.
    virtual double cellBaselineOffset() const = 0;
    // Draws into `frame` (y downwards); a forced colour replaces every colour
    // the cell draws in.
    virtual void draw(VeltoTextPainter& painter, const QRectF& frame, std::optional<QColor> forcedColor) const = 0;

    VeltoPlaceholderMetrics placeholderMetrics() const;

protected:
    VeltoTextAttachmentCell() = default;
    VeltoTextAttachmentCell(const VeltoTextAttachmentCell&) = default;
    VeltoTextAttachmentCell& operator=(const VeltoTextAttachmentCell&) = default;
};

} // namespace velto
