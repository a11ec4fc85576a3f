#include "desktop/canvas/VeltoMacCanvasView.hpp"

namespace velto {

// Reference-definition discovery.

void VeltoMacCanvasView::startReferenceDiscovery() {}
void VeltoMacCanvasView::collectReferenceDemand(std::span<const SyntaxSpan>) {}

} // namespace velto
