#include "desktop/update/VeltoUpdateCoordinator.hpp"

#include <utility>

#include "platform/defaults/StoredBoolean.hpp"
#include "platform/defaults/UserDefaults.hpp"
#include "platform/notifications/NotificationCenter.hpp"

namespace velto {

VeltoUpdateCoordinator::VeltoUpdateCoordinator(NotificationCenter& center) : center_(center) {}

VeltoUpdateCoordinator& VeltoUpdateCoordinator::shared() {
    static VeltoUpdateCoordinator coordinator(NotificationCenter::defaultCenter());
    return coordinator;
}

bool VeltoUpdateCoordinator::automaticChecksEnabled(const UserDefaults& defaults) {
    return storedBoolean(defaults, automaticChecksKey, true);
}

void VeltoUpdateCoordinator::setAutomaticChecksEnabled(bool enabled, UserDefaults& defaults) {
    defaults.set(automaticChecksKey, PropertyList(enabled));
}

std::optional<VeltoUpdateLaunchNotice> VeltoUpdateCoordinator::claimLaunchNotice() {
    return std::exchange(launchNotice_, std::nullopt);
}

void VeltoUpdateCoordinator::setPresentationForTesting(VeltoUpdatePresentation presentation) {
    presentation_ = std::move(presentation);
    center_.post(stateDidChange);
}

} // namespace velto
