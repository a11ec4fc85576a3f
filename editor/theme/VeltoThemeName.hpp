#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace velto {

// The built-in themes. The raw value is the stored identity (user defaults,
// snapshots, files); the display name is what menus and lists show.
enum class VeltoThemeName : uint8_t {
    veltoDark = 0,
    veltoLight = 1,
    githubLight = 2,
    githubDark = 3,
    tessarwick = 4,
};

inline constexpr std::array<VeltoThemeName, 5> allVeltoThemeNames{
    VeltoThemeName::veltoDark, VeltoThemeName::veltoLight, VeltoThemeName::githubLight,
    VeltoThemeName::githubDark, VeltoThemeName::tessarwick};

// Used wherever no theme preference is stored or the stored one is unknown.
inline constexpr VeltoThemeName defaultVeltoThemeName = VeltoThemeName::veltoDark;

constexpr std::string_view rawValue(VeltoThemeName name) {
    switch (name) {
    case VeltoThemeName::veltoDark: return "VeltoDark";
    case VeltoThemeName::veltoLight: return "VeltoLight";
    case VeltoThemeName::githubLight: return "GitHubLight";
    case VeltoThemeName::githubDark: return "GitHubDark";
    case VeltoThemeName::tessarwick: return "Tessarwick";
    }
    return "VeltoDark";
}

constexpr std::string_view displayName(VeltoThemeName name) {
    switch (name) {
    case VeltoThemeName::veltoDark: return "VeltoDark";
    case VeltoThemeName::veltoLight: return "VeltoLight";
    case VeltoThemeName::githubLight: return "GitHub Light";
    case VeltoThemeName::githubDark: return "GitHub Dark";
    case VeltoThemeName::tessarwick: return "Tessarwick";
    }
    return "VeltoDark";
}

// One of the five raw values, compared exactly; display names give none.
constexpr std::optional<VeltoThemeName> veltoThemeNameFromRawValue(std::string_view raw) {
    for (VeltoThemeName name : allVeltoThemeNames) {
        if (rawValue(name) == raw) {
            return name;
        }
    }
    return std::nullopt;
}

} // namespace velto

template <>
struct std::hash<velto::VeltoThemeName> {
    std::size_t operator()(velto::VeltoThemeName name) const noexcept {
        return std::hash<std::string_view>{}(velto::rawValue(name));
    }
};
