/*
 * Translates the two choices between typed values and the raw text in the defaults. Reading
 * tolerates unknown text and leaves it stored, so a value that is not recognised acts like no
 * choice until a setter replaces or removes it.
 */
#include "desktop/canvas/chrome/VeltoMacTokenEstimatorChoice.hpp"

#include <string>

#include "platform/defaults/UserDefaults.hpp"

namespace velto {

TokenEstimatorModel VeltoMacTokenEstimatorChoice::model(const UserDefaults& defaults) {
    const std::optional<std::string> raw = defaults.text(modelKey);
    return raw ? tokenEstimatorModelFromRawValue(*raw).value_or(fallbackTokenEstimatorModel)
               : fallbackTokenEstimatorModel;
}

std::optional<TokenContentProfile> VeltoMacTokenEstimatorChoice::pinnedProfile(const UserDefaults& defaults) {
    const std::optional<std::string> raw = defaults.text(profileKey);
    return raw ? tokenContentProfileFromRawValue(*raw) : std::nullopt;
}

void VeltoMacTokenEstimatorChoice::setModel(TokenEstimatorModel model, UserDefaults& defaults) {
    defaults.set(modelKey, PropertyList(std::string(rawValue(model))));
}

void VeltoMacTokenEstimatorChoice::setPinnedProfile(std::optional<TokenContentProfile> profile,
                                                    UserDefaults& defaults) {
    // Absence is the stored form of no pin, so clearing removes the key and pinnedProfile then
    // finds nothing.
    if (profile)
        defaults.set(profileKey, PropertyList(std::string(rawValue(*profile))));
    else
        defaults.remove(profileKey);
}

} // namespace velto
