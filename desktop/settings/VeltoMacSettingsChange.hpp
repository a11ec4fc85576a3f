#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velto {

// What a "VeltoSettingsPreferencesChanged" notification announces; carried
// as the notification's value.
enum class VeltoMacSettingsChange : uint8_t { fontSmoothing, selectionBar, remoteImages, zen, textChecking };

std::string_view rawValue(VeltoMacSettingsChange change);
// Exact raw values only.
std::optional<VeltoMacSettingsChange> settingsChange(std::string_view rawValue);

} // namespace velto
