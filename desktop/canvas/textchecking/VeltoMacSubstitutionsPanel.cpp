/*
 * Keeps one process-wide callback in a function-local static, so it is constructed on first use;
 * setPresenter replaces it and bringToFront calls it.
 */
#include "desktop/canvas/textchecking/VeltoMacSubstitutionsPanel.hpp"

#include <utility>

namespace velto {

std::function<void()>& VeltoMacSubstitutionsPanel::presenter() {
    static std::function<void()> shown;
    return shown;
}

void VeltoMacSubstitutionsPanel::setPresenter(std::function<void()> presenter) {
    VeltoMacSubstitutionsPanel::presenter() = std::move(presenter);
}

void VeltoMacSubstitutionsPanel::bringToFront() {
    if (const auto& shown = presenter()) shown();
}

} // namespace velto
