#pragma once

#include <string_view>

namespace velto {

// The names of the process's broadcast notifications. Each owner type's
// static member returns its name from here.
namespace NotificationNames {

inline constexpr std::string_view appearanceChanged = "VeltoAppearanceChanged";
inline constexpr std::string_view appearanceSelectionNeedsPublishing = "VeltoAppearanceSelectionNeedsPublishing";
inline constexpr std::string_view settingsPreferencesChanged = "VeltoSettingsPreferencesChanged";
inline constexpr std::string_view updateStateDidChange = "VeltoUpdateStateDidChange";
inline constexpr std::string_view tokenModelChanged = "VeltoTokenModelChanged";
inline constexpr std::string_view memoryPressureDidReleaseOptionalCaches = "VeltoMemoryPressureDidReleaseOptionalCaches";

} // namespace NotificationNames

} // namespace velto
