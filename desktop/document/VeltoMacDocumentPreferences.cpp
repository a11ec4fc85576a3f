#include "desktop/document/VeltoMacDocumentPreferences.hpp"

#include "platform/defaults/StoredBoolean.hpp"

namespace velto::VeltoMacDocumentPreferences {

bool followsLiveEditsByDefault(const UserDefaults& defaults) {
    return storedBoolean(defaults, followsLiveEditsByDefaultKey, true);
}

void setFollowsLiveEditsByDefault(bool follows, UserDefaults& defaults) {
    defaults.set(followsLiveEditsByDefaultKey, PropertyList(follows));
}

} // namespace velto::VeltoMacDocumentPreferences
