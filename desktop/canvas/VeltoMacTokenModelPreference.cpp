/*
 * Reads and writes the token estimator model and the pinned profile as raw text in the user
 * defaults. Both setters write first and then post the same notification, so observers cannot tell
 * from its name which of the two changed.
 */
#include "desktop/canvas/VeltoMacTokenModelPreference.hpp"

#include "platform/defaults/UserDefaults.hpp"
#include "platform/notifications/NotificationCenter.hpp"

namespace velto::VeltoMacTokenModelPreference {

TokenEstimatorModel model(const UserDefaults& defaults) {
    const auto stored = defaults.text(modelKey);
    const auto model = stored ? tokenEstimatorModelFromRawValue(*stored) : std::nullopt;
    return model.value_or(fallbackTokenEstimatorModel);
}

void setModel(TokenEstimatorModel model, UserDefaults& defaults, NotificationCenter& center) {
    defaults.set(modelKey, std::string(rawValue(model)));
    // Posted after the write, so an observer that reads the preference in response finds the new
    // model. It is posted even when the value is unchanged.
    center.post(modelChanged);
}

std::optional<TokenContentProfile> pinnedProfile(const UserDefaults& defaults) {
    const auto stored = defaults.text(profileKey);
    return stored ? tokenContentProfileFromRawValue(*stored) : std::nullopt;
}

void setPinnedProfile(std::optional<TokenContentProfile> profile, UserDefaults& defaults, NotificationCenter& center) {
    if (profile) {
        defaults.set(profileKey, std::string(rawValue(*profile)));
    } else {
        defaults.remove(profileKey);
    }
    center.post(modelChanged);
}

} // namespace velto::VeltoMacTokenModelPreference
