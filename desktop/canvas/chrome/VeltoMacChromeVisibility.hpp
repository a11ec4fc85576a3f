#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velto {

class UserDefaults;

// The optional chrome that zen mode can keep visible.
enum class VeltoMacZenSurface : uint8_t { documentToolbar, selectionBar, tokenEstimate, constructControls, updateNotices };

namespace VeltoMacZenSurfaces {
inline constexpr std::array<VeltoMacZenSurface, 5> allCases{
    VeltoMacZenSurface::documentToolbar, VeltoMacZenSurface::selectionBar, VeltoMacZenSurface::tokenEstimate,
    VeltoMacZenSurface::constructControls, VeltoMacZenSurface::updateNotices};
std::string_view rawValue(VeltoMacZenSurface surface);
// Exactly the five raw values, case-sensitively.
std::optional<VeltoMacZenSurface> fromRawValue(std::string_view raw);
std::string_view preferenceKey(VeltoMacZenSurface surface);
} // namespace VeltoMacZenSurfaces

namespace VeltoMacZenPreferences {
// The stored Boolean; false when absent or not a Boolean.
bool keepsVisible(VeltoMacZenSurface surface, const UserDefaults& defaults);
void setKeepsVisible(bool keeps, VeltoMacZenSurface surface, UserDefaults& defaults);
} // namespace VeltoMacZenPreferences

// Which optional chrome shows now.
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

} // namespace velto
