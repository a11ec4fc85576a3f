#include "desktop/canvas/VeltoMacCanvasView.hpp"

namespace velto {

// Live-edit feedback and conflict markers.

void VeltoMacCanvasView::layoutLiveEditConflictMarkers() {}
void VeltoMacCanvasView::showLiveEditFeedback(const std::vector<ByteRange>&) {}
void VeltoMacCanvasView::showLiveEditFeedback(ByteRange) {}
bool VeltoMacCanvasView::liveEditConflictSummaryVisibleForTesting() const { return false; }
std::size_t VeltoMacCanvasView::liveEditConflictMarkerCountForTesting() const { return 0; }

} // namespace velto
