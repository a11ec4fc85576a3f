// The preference operations of later neighbours that the Settings window reads and writes.
#include "desktop/settings/StoredBoolean.hpp"
#include "desktop/settings/VeltoMacDocumentPreferences.hpp"
#include "desktop/settings/VeltoRemoteImagePipeline.hpp"
#include "desktop/settings/VeltoUpdateCoordinator.hpp"
#include "platform/defaults/UserDefaults.hpp"

namespace velto {

// The fallback is true, so checks count as enabled until a Boolean false is stored.
bool VeltoUpdateCoordinator::automaticChecksEnabled(const UserDefaults& defaults) {
    return storedBoolean(defaults, automaticChecksKey, true);
}

// Writes an explicit Boolean even when it equals the fallback, so the choice no longer depends on
// that fallback.
void VeltoUpdateCoordinator::setAutomaticChecksEnabled(bool enabled, UserDefaults& defaults) {
    defaults.set(automaticChecksKey, PropertyList(enabled));
}

// Unlike the other two settings here, this one falls back to false: it stays off until a Boolean
// true is stored.
bool VeltoRemoteImagePipeline::Setting::isEnabled(const UserDefaults& defaults) {
    return storedBoolean(defaults, key, false);
}

void VeltoRemoteImagePipeline::Setting::setEnabled(bool enabled, UserDefaults& defaults) {
    defaults.set(key, PropertyList(enabled));
}

// A stored value that isn't a Boolean also reads as true.
bool VeltoMacDocumentPreferences::followsLiveEditsByDefault(const UserDefaults& defaults) {
    return storedBoolean(defaults, followsLiveEditsKey, true);
}

void VeltoMacDocumentPreferences::setFollowsLiveEditsByDefault(bool follows, UserDefaults& defaults) {
    defaults.set(followsLiveEditsKey, PropertyList(follows));
}

} // namespace velto
