#pragma once

#include <optional>
#include <string_view>

#include "editor/tokens/TokenContentProfile.hpp"
#include "editor/tokens/TokenEstimatorModel.hpp"

namespace velto {

class UserDefaults;

// The token estimate's model and pinned content profile as the user chose
// them in the document toolbar, stored as their raw values.
namespace VeltoMacTokenEstimatorChoice {

inline constexpr std::string_view modelKey = "VeltoTokenEstimatorModel";
inline constexpr std::string_view profileKey = "VeltoTokenContentProfile";

// The stored model; the fallback model when absent or not a known raw value.
TokenEstimatorModel model(const UserDefaults& defaults);
// The pinned profile; none (detect) when absent or not a known raw value.
std::optional<TokenContentProfile> pinnedProfile(const UserDefaults& defaults);

// Store the raw value; none removes the pinned profile. Whoever writes
// posts "VeltoTokenModelChanged".
void setModel(TokenEstimatorModel model, UserDefaults& defaults);
void setPinnedProfile(std::optional<TokenContentProfile> profile, UserDefaults& defaults);

} // namespace VeltoMacTokenEstimatorChoice

} // namespace velto
