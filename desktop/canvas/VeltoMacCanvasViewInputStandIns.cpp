#include "desktop/canvas/VeltoMacCanvasView.hpp"

namespace velto {

// Least forms of neighbouring concerns that input calls.

bool VeltoMacCanvasView::activateFootnote(uint64_t) { return false; }
void VeltoMacCanvasView::copy(QObject*) {}
void VeltoMacCanvasView::hideFindBar(QObject*) {}

} // namespace velto
