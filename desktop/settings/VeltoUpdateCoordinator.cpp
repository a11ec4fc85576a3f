/*
 * Reads and writes the automatic-check flag under one shared key, so the getter sees what the
 * setter stored in the same defaults.
 */
#include "desktop/settings/VeltoUpdateCoordinator.hpp"

#include "platform/defaults/StoredBoolean.hpp"
#include "platform/defaults/UserDefaults.hpp"

namespace velto {

bool VeltoUpdateCoordinator::automaticChecksEnabled(const UserDefaults& defaults) {
    return storedBoolean(defaults, automaticChecksKey, true);
}

void VeltoUpdateCoordinator::setAutomaticChecksEnabled(bool enabled, UserDefaults& defaults) {
    defaults.set(automaticChecksKey, PropertyList(enabled));
}

} // namespace velto
