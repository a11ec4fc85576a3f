#include "desktop/canvas/VeltoMacCanvasView.hpp"

namespace velto {

// Hit testing.

std::optional<uint64_t> VeltoMacCanvasView::offset(QPointF) const { return std::nullopt; }

} // namespace velto
