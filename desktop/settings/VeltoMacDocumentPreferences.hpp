#pragma once

#include <string_view>

namespace velto {

class UserDefaults;

// The document preference the Settings window shows.
struct VeltoMacDocumentPreferences {
    static constexpr std::string_view followsLiveEditsKey = "VeltoFollowsLiveEditsByDefault";
    // True when absent.
    static bool followsLiveEditsByDefault(const UserDefaults& defaults);
    static void setFollowsLiveEditsByDefault(bool follows, UserDefaults& defaults);
};

} // namespace velto
