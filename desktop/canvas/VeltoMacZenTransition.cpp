/*
 * Switches zen mode by recording what it was given and then applying the new state at once.
 */
#include "desktop/canvas/VeltoMacZenTransition.hpp"

#include <cstdlib>
#include <string_view>

namespace velto {

VeltoMacZenTransition::VeltoMacZenTransition(VeltoMacZenTransitionAccessibility accessibility, double durationScale)
    : accessibility_(accessibility), durationScale_(durationScale) {}

double VeltoMacZenTransition::defaultDurationScale() {
    const char* value = std::getenv("VELTO_DEBUG_ZEN_TRANSITION_5X");
    // Only the exact text "1" selects 5.0; "true" or "5" gives 1.0.
    return value && std::string_view(value) == "1" ? 5.0 : 1.0;
}

void VeltoMacZenTransition::perform(Direction direction,
                                    const std::function<VeltoMacZenTransitionSurfaces()>& surfaces,
                                    QWidget* windowChrome, const std::function<void()>& applyState) {
    // The surfaces are collected before `applyState` runs, so they reflect the state being left.
    // An empty `surfaces` function records no surfaces.
    lastRun_ = Run{direction, windowChrome, surfaces ? surfaces() : VeltoMacZenTransitionSurfaces{}};
    if (applyState) applyState();
}

} // namespace velto
