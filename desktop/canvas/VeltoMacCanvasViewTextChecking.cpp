/*
 * Collects the text-checking marks that touch a byte range and builds the projection of the
 * laid-out text. Marks set for testing replace the bridge's marks and work in any mode; otherwise
 * only rendered mode with a bridge yields marks.
 */
#include "desktop/canvas/VeltoMacCanvasView.hpp"

namespace velto {

// Text-checking marks.

std::vector<VeltoMacTextCheckingMark> VeltoMacCanvasView::textCheckingMarks(ByteRange range) const {
    std::vector<VeltoMacTextCheckingMark> marks;
    // Ranges are half-open: a mark over 0..<5 does not overlap a query for 5..<9.
    auto overlaps = [&](const VeltoMacTextCheckingMark& mark) {
        return mark.sourceRange.lowerBound < range.upperBound && range.lowerBound < mark.sourceRange.upperBound;
    };
    if (textCheckingMarksForTesting) {
        for (const auto& mark : *textCheckingMarksForTesting)
            if (overlaps(mark)) marks.push_back(mark);
        return marks;
    }
    if (mode_ != Mode::rendered || !textCheckingBridge_) return marks;
    for (const auto& mark : textCheckingBridge_->marks(range))
        if (overlaps(mark)) marks.push_back(mark);
    return marks;
}

VeltoMacTextCheckingProjection VeltoMacCanvasView::makeTextCheckingProjection() const {
    // Without an edit path or a layout there is nothing to dereference below, so the projection is
    // empty.
    if (!editPath_ || !layoutResult_) return {};
    return VeltoMacTextCheckingProjection::build(
        {*editPath_->source(), layoutResult_->lines, spans_, runTable_, visibleRect(), topMargin()});
}

} // namespace velto
