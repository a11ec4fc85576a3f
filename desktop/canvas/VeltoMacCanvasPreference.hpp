#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "desktop/appearance/VeltoAppearanceError.hpp"
#include "desktop/appearance/VeltoMacAppearancePreferences.hpp"
#include "editor/theme/VeltoThemeName.hpp"
#include "editor/theme/VeltoThemeSnapshot.hpp"

namespace velto {

class UserDefaults;

// The display preferences the canvas and the Settings window share, on a
// given store or on the standard user defaults.
struct VeltoMacCanvasPreference {
    static constexpr std::string_view themeKey = VeltoMacAppearancePreferences::themeKey;
    static constexpr std::string_view followsSystemKey = VeltoMacAppearancePreferences::followsSystemKey;
    static constexpr std::string_view zoomKey = "VeltoZoomPercent";
    static constexpr std::string_view selectionToolbarKey = "VeltoShowsSelectionToolbar";
    static constexpr std::string_view coreTextFontSmoothingKey = "VeltoUsesCoreTextFontSmoothing";
    static constexpr int64_t defaultZoomPercent = 110;

    // A raw value, else the default theme. Writing drops the customer theme.
    static VeltoThemeName themeName(const UserDefaults& defaults);
    static void setThemeName(VeltoThemeName name, UserDefaults& defaults);
    static VeltoThemeName themeName();
    static void setThemeName(VeltoThemeName name);

    // A stored Boolean, else true. Writing true drops the customer theme.
    static bool followsSystemAppearance(const UserDefaults& defaults);
    static void setFollowsSystemAppearance(bool follows, UserDefaults& defaults);
    static bool followsSystemAppearance();
    static void setFollowsSystemAppearance(bool follows);

    static std::optional<VeltoThemeSnapshot> activeCustomTheme(const UserDefaults& defaults);
    static std::expected<void, VeltoAppearanceError> setActiveCustomTheme(const VeltoThemeSnapshot& snapshot,
                                                                          UserDefaults& defaults);

    // The store's integer reading clamped into 50...300; 110 when absent.
    // Writing clamps too.
    static int64_t zoomPercent(const UserDefaults& defaults);
    static void setZoomPercent(int64_t percent, UserDefaults& defaults);
    static int64_t zoomPercent();
    static void setZoomPercent(int64_t percent);

    // A stored Boolean, else true.
    static bool showsSelectionToolbar(const UserDefaults& defaults);
    static void setShowsSelectionToolbar(bool shows, UserDefaults& defaults);
    static bool showsSelectionToolbar();
    static void setShowsSelectionToolbar(bool shows);

    // A stored Boolean, else false.
    static bool usesCoreTextFontSmoothing(const UserDefaults& defaults);
    static void setUsesCoreTextFontSmoothing(bool uses, UserDefaults& defaults);
    static bool usesCoreTextFontSmoothing();
    static void setUsesCoreTextFontSmoothing(bool uses);
};

} // namespace velto
