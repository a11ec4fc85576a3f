#pragma once

#include <string_view>

#include "platform/defaults/UserDefaults.hpp"

namespace velto {

// The per-document preference: whether new documents follow Live Edits.
namespace VeltoMacDocumentPreferences {

inline constexpr std::string_view followsLiveEditsByDefaultKey = "VeltoFollowsLiveEditsByDefault";

// The stored Boolean; true when absent or of another type.
bool followsLiveEditsByDefault(const UserDefaults& defaults);
void setFollowsLiveEditsByDefault(bool follows, UserDefaults& defaults);

} // namespace VeltoMacDocumentPreferences

} // namespace velto
