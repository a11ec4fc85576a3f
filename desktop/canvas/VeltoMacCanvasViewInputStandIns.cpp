#include "desktop/canvas/VeltoMacCanvasView.hpp"

namespace velto {

// Least forms of neighbouring concerns that input calls.

void VeltoMacCanvasView::copy(QObject*) {}
void VeltoMacCanvasView::hideFindBar(QObject*) {}

} // namespace velto
