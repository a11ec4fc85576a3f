#pragma once

#include <string_view>

namespace velto {

class UserDefaults;

// The preference of the update system that the Settings window shows; the
// coordinator itself comes with that system.
struct VeltoUpdateCoordinator {
    static constexpr std::string_view automaticChecksKey = "VeltoAutomaticUpdateChecksEnabled";
    // True when absent.
    static bool automaticChecksEnabled(const UserDefaults& defaults);
    static void setAutomaticChecksEnabled(bool enabled, UserDefaults& defaults);
};

} // namespace velto
