/*
 * Reads the token estimator model and the pinned content profile from the user defaults, each
 * stored as raw text.
 */
#include "desktop/canvas/VeltoMacTokenEstimatorChoice.hpp"

#include "platform/defaults/UserDefaults.hpp"

namespace velto {

TokenEstimatorModel VeltoMacTokenEstimatorChoice::model(const UserDefaults& defaults) {
    const std::optional<std::string> raw = defaults.text(modelKey);
    // Missing text and text that matches no model both end in the fallback, so callers get a
    // usable model.
    return raw ? tokenEstimatorModelFromRawValue(*raw).value_or(fallbackTokenEstimatorModel)
               : fallbackTokenEstimatorModel;
}

std::optional<TokenContentProfile> VeltoMacTokenEstimatorChoice::pinnedProfile(const UserDefaults& defaults) {
    const std::optional<std::string> raw = defaults.text(profileKey);
    return raw ? tokenContentProfileFromRawValue(*raw) : std::nullopt;
}

} // namespace velto
