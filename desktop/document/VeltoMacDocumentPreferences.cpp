/*
 * Keeps one choice under one key in the defaults passed in, so that following stays on until a
 * stored Boolean reads as false.
 */
#include "desktop/document/VeltoMacDocumentPreferences.hpp"

namespace velto::VeltoMacDocumentPreferences {

bool followsLiveEditsByDefault(const UserDefaults& defaults) {
    const auto stored = defaults.object(followsLiveEditsByDefaultKey);
    if (!stored || !stored->isBoolean()) return true;
    return UserDefaults::booleanReading(*stored);
}

void setFollowsLiveEditsByDefault(bool follows, UserDefaults& defaults) {
    defaults.set(followsLiveEditsByDefaultKey, PropertyList(follows));
}

} // namespace velto::VeltoMacDocumentPreferences
