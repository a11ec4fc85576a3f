#pragma once

#include <string_view>

#include "desktop/canvas/chrome/VeltoMacChromeVisibility.hpp"

namespace velto {

// The Settings window's texts for each zen surface.
namespace VeltoMacZenSettingsTexts {
std::string_view settingTitle(VeltoMacZenSurface surface);
std::string_view accessibilityIdentifier(VeltoMacZenSurface surface);
// The name used in the zen preview's accessibility value.
std::string_view displayName(VeltoMacZenSurface surface);
} // namespace VeltoMacZenSettingsTexts

} // namespace velto
