#include "desktop/canvas/VeltoMacCanvasView.hpp"

namespace velto {

// Find and replace.

void VeltoMacCanvasView::rerunFindAfterChange() {}
void VeltoMacCanvasView::applyFindBarAppearance() {}

} // namespace velto
