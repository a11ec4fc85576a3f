#include "desktop/canvas/VeltoMacCanvasView.hpp"

namespace velto {

// Accessibility elements and the text interface.

std::string VeltoMacCanvasView::sourceText(ByteRange range) const {
    if (!editPath_) return {};
    return editPath_->source()->readText(range);
}

} // namespace velto
