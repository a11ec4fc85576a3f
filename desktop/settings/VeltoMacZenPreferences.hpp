#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace velto {

class UserDefaults;

// The surfaces zen mode can keep.
enum class VeltoMacZenSurface : uint8_t { documentToolbar, selectionBar, tokenEstimate, constructControls, updateNotices };

// Which optional chrome shows.
struct VeltoMacChromeVisibility {
    bool isZenMode = false;
    bool documentToolbar = true;
    bool selectionBar = true;
    bool tokenEstimate = true;
    bool constructControls = true;
    bool updateNotices = true;

    // Outside zen mode everything shows and the selection bar follows
    // "VeltoShowsSelectionToolbar"; in zen mode a surface shows only when
    // kept, the selection bar only when kept and shown outside zen mode.
    static VeltoMacChromeVisibility resolved(bool isZenMode, const UserDefaults& defaults);

    friend bool operator==(const VeltoMacChromeVisibility&, const VeltoMacChromeVisibility&) = default;
};

// The zen keep-visible preferences, Booleans false when absent.
struct VeltoMacZenPreferences {
    static constexpr std::array<VeltoMacZenSurface, 5> allSurfaces{
        VeltoMacZenSurface::documentToolbar, VeltoMacZenSurface::selectionBar, VeltoMacZenSurface::tokenEstimate,
        VeltoMacZenSurface::constructControls, VeltoMacZenSurface::updateNotices};

    static std::string_view key(VeltoMacZenSurface surface);
    static std::string_view settingTitle(VeltoMacZenSurface surface);
    static std::string_view accessibilityIdentifier(VeltoMacZenSurface surface);
    // The name used in the zen preview's accessibility value.
    static std::string_view displayName(VeltoMacZenSurface surface);

    static bool keepsVisible(VeltoMacZenSurface surface, const UserDefaults& defaults);
    static void setKeepsVisible(bool keeps, VeltoMacZenSurface surface, UserDefaults& defaults);
};

} // namespace velto
