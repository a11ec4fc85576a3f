#include "desktop/canvas/VeltoMacCanvasView.hpp"

namespace velto {

// Text-checking marks.

std::vector<VeltoMacTextCheckingMark> VeltoMacCanvasView::textCheckingMarks(ByteRange) const { return {}; }

} // namespace velto
