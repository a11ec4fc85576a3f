/*
 * Stores what a text-checking bridge is built with; its hooks have empty bodies, so calling them
 * changes no state.
 */
#include "desktop/canvas/VeltoMacTextCheckingBridge.hpp"

#include "desktop/canvas/VeltoMacCanvasView.hpp"

namespace velto {

// Keeps the address of `defaults` rather than a copy, so that object must outlive the bridge.
VeltoMacTextCheckingBridge::VeltoMacTextCheckingBridge(VeltoMacCanvasView* canvas, UserDefaults& defaults)
    : canvas_(canvas), defaults_(&defaults) {}

void VeltoMacTextCheckingBridge::apply(const EditShift&) {}
void VeltoMacTextCheckingBridge::discardResults() {}
void VeltoMacTextCheckingBridge::invalidate() {}
void VeltoMacTextCheckingBridge::applyPreferences(double) {}
void VeltoMacTextCheckingBridge::viewportDidChange() {}
void VeltoMacTextCheckingBridge::applyTypingSubstitutions(std::string_view) {}

} // namespace velto
