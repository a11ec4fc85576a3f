/*
 * Derives a placeholder's metrics from its cell: a height of 20 with offset -5 gives ascent 15 and
 * descent 5.
 */
#include "desktop/text/VeltoTextAttachmentCell.hpp"

namespace velto {

VeltoPlaceholderMetrics VeltoTextAttachmentCell::placeholderMetrics() const {
    const QSizeF size = cellSize();
    const double offset = cellBaselineOffset();
    return {size.height() + offset, -offset, size.width()};
}

} // namespace velto
