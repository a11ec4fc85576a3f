#include "desktop/canvas/VeltoMacCanvasView.hpp"

namespace velto {

// Caret geometry and the caret overlay.

void VeltoMacCanvasView::installCaretOverlay() {}
void VeltoMacCanvasView::updateCaretOverlay(bool) {}
void VeltoMacCanvasView::restartCaretBlink() {}
void VeltoMacCanvasView::hideCaret() {}
void VeltoMacCanvasView::observeCaretWindow() {}
void VeltoMacCanvasView::refreshCaretVisibility() {}
std::optional<QRectF> VeltoMacCanvasView::caretRect(uint64_t) const { return std::nullopt; }
void VeltoMacCanvasView::moveSelection(ByteRange) {}
bool VeltoMacCanvasView::applyEditPlan(EditPlan) { return false; }
std::optional<EditorDisplayLine> VeltoMacCanvasView::currentCaretLine(uint64_t) const { return std::nullopt; }

} // namespace velto
