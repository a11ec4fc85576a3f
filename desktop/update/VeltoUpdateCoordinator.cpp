#include "desktop/update/VeltoUpdateCoordinator.hpp"

#include <utility>

#include "platform/notifications/NotificationCenter.hpp"

namespace velto {

VeltoUpdateCoordinator::VeltoUpdateCoordinator(NotificationCenter& center) : center_(center) {}

VeltoUpdateCoordinator& VeltoUpdateCoordinator::shared() {
    static VeltoUpdateCoordinator coordinator(NotificationCenter::defaultCenter());
    return coordinator;
}

std::optional<VeltoUpdateLaunchNotice> VeltoUpdateCoordinator::claimLaunchNotice() {
    return std::exchange(launchNotice_, std::nullopt);
}

void VeltoUpdateCoordinator::setPresentationForTesting(VeltoUpdatePresentation presentation) {
    presentation_ = std::move(presentation);
    center_.post(stateDidChange);
}

} // namespace velto
