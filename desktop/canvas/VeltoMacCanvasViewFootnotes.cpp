#include "desktop/canvas/VeltoMacCanvasView.hpp"

namespace velto {

// Footnote jumps and discovery.

void VeltoMacCanvasView::footnoteDiscoveryDidFire() {}

} // namespace velto
