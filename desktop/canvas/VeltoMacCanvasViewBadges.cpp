#include "desktop/canvas/VeltoMacCanvasView.hpp"

namespace velto {

// List badges and task checkboxes.

std::vector<VeltoMacCanvasView::ListBadge> VeltoMacCanvasView::makeListBadges(std::span<const EditorListMarker>) const {
    return {};
}

} // namespace velto
