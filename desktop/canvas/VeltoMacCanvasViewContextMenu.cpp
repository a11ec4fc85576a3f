#include "desktop/canvas/VeltoMacCanvasView.hpp"

namespace velto {

// Context menu: a stand-in until the menu lands; with no look-up text the
// Look Up command stays disabled.

std::optional<std::string> VeltoMacCanvasView::lookUpRange(uint64_t) const { return std::nullopt; }

} // namespace velto
