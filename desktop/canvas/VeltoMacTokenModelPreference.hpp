#pragma once

#include <optional>
#include <string_view>

#include "editor/tokens/TokenContentProfile.hpp"
#include "editor/tokens/TokenEstimatorModel.hpp"

namespace velto {

class NotificationCenter;
class UserDefaults;

// The application-wide token estimate choice: the model, and a pinned content
// profile or none (detect). Every change is stored and announced with
// "VeltoTokenModelChanged", on which every toolbar and canvas recounts.
namespace VeltoMacTokenModelPreference {

inline constexpr std::string_view modelKey = "VeltoTokenEstimatorModel";
inline constexpr std::string_view profileKey = "VeltoTokenContentProfile";
inline constexpr std::string_view modelChanged = "VeltoTokenModelChanged";

// The stored model; the fallback when absent or not an exact raw value.
TokenEstimatorModel model(const UserDefaults& defaults);
void setModel(TokenEstimatorModel model, UserDefaults& defaults, NotificationCenter& center);
// The stored profile; none when absent or not an exact raw value.
std::optional<TokenContentProfile> pinnedProfile(const UserDefaults& defaults);
// None removes the key.
void setPinnedProfile(std::optional<TokenContentProfile> profile, UserDefaults& defaults, NotificationCenter& center);

} // namespace VeltoMacTokenModelPreference

} // namespace velto
