#include "desktop/canvas/VeltoMacCanvasView.hpp"

namespace velto {

// Navigation and reveal.

void VeltoMacCanvasView::scrollCaretToVisible() {}

} // namespace velto
