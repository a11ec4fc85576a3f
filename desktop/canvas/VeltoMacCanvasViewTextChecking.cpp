#include "desktop/canvas/VeltoMacCanvasView.hpp"

namespace velto {

// Text-checking marks.

std::vector<VeltoMacTextCheckingMark> VeltoMacCanvasView::textCheckingMarks(ByteRange range) const {
    std::vector<VeltoMacTextCheckingMark> marks;
    if (!textCheckingMarksForTesting) return marks;
    for (const auto& mark : *textCheckingMarksForTesting)
        if (mark.sourceRange.lowerBound < range.upperBound && range.lowerBound < mark.sourceRange.upperBound)
            marks.push_back(mark);
    return marks;
}

} // namespace velto
