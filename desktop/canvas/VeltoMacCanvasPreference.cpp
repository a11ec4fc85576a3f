/*
 * Reads and writes display settings in a UserDefaults store, keeping no state of its own. Theme,
 * system appearance and custom theme are read through VeltoMacAppearancePreferences, while zoom
 * and the two switches are read here. The overloads without a store pass UserDefaults::standard()
 * to those that take one, so both follow the same rules.
 */
#include "desktop/canvas/VeltoMacCanvasPreference.hpp"

#include <algorithm>
#include <string>

#include "desktop/appearance/VeltoMacAppearancePreferences.hpp"
#include "desktop/canvas/VeltoMacCanvasAppearance.hpp"
#include "platform/defaults/StoredBoolean.hpp"
#include "platform/defaults/UserDefaults.hpp"

namespace velto {
namespace {

// Applied on reading as well as on writing, so an out-of-range number that reached the store some
// other way still reads within the limits.
int64_t clampedZoom(int64_t percent) {
    return std::clamp(percent, VeltoMacCanvasAppearance::minimumZoom, VeltoMacCanvasAppearance::maximumZoom);
}

} // namespace

VeltoThemeName VeltoMacCanvasPreference::themeName(const UserDefaults& defaults) {
    return VeltoMacAppearancePreferences::selectedThemeName(defaults);
}

void VeltoMacCanvasPreference::setThemeName(VeltoThemeName name, UserDefaults& defaults) {
    defaults.set(themeKey, std::string(rawValue(name)));
    // The custom theme goes with the write, so none stays stored beside the chosen name. The
    // follow-system flag is not touched here.
    defaults.remove(VeltoMacAppearancePreferences::customThemeKey);
}

VeltoThemeName VeltoMacCanvasPreference::themeName() { return themeName(UserDefaults::standard()); }
void VeltoMacCanvasPreference::setThemeName(VeltoThemeName name) { setThemeName(name, UserDefaults::standard()); }

bool VeltoMacCanvasPreference::followsSystemAppearance(const UserDefaults& defaults) {
    return VeltoMacAppearancePreferences::followsSystemAppearance(defaults);
}

void VeltoMacCanvasPreference::setFollowsSystemAppearance(bool follows, UserDefaults& defaults) {
    // Only turning the setting on removes the custom theme; turning it off just stores false and
    // leaves a custom theme in place.
    if (follows) defaults.remove(VeltoMacAppearancePreferences::customThemeKey);
    defaults.set(followsSystemKey, follows);
}

bool VeltoMacCanvasPreference::followsSystemAppearance() { return followsSystemAppearance(UserDefaults::standard()); }
void VeltoMacCanvasPreference::setFollowsSystemAppearance(bool follows) {
    setFollowsSystemAppearance(follows, UserDefaults::standard());
}

std::optional<VeltoThemeSnapshot> VeltoMacCanvasPreference::activeCustomTheme(const UserDefaults& defaults) {
    return VeltoMacAppearancePreferences::activeCustomTheme(defaults);
}

// The outcome is passed on unchanged, so the caller has to handle the error.
std::expected<void, VeltoAppearanceError> VeltoMacCanvasPreference::setActiveCustomTheme(
    const VeltoThemeSnapshot& snapshot, UserDefaults& defaults) {
    return VeltoMacAppearancePreferences::setActiveCustomTheme(snapshot, defaults);
}

int64_t VeltoMacCanvasPreference::zoomPercent(const UserDefaults& defaults) {
    // Absence is tested before the integer is read. Otherwise a missing key would go through the
    // clamp like any stored number and the default of 110 would not be used.
    if (!defaults.object(zoomKey)) return defaultZoomPercent;
    return clampedZoom(defaults.integer(zoomKey));
}

void VeltoMacCanvasPreference::setZoomPercent(int64_t percent, UserDefaults& defaults) {
    // The clamped number is what gets stored: with limits of 50 and 300, a request for 400 is
    // written as 300.
    defaults.set(zoomKey, clampedZoom(percent));
}

int64_t VeltoMacCanvasPreference::zoomPercent() { return zoomPercent(UserDefaults::standard()); }
void VeltoMacCanvasPreference::setZoomPercent(int64_t percent) { setZoomPercent(percent, UserDefaults::standard()); }

bool VeltoMacCanvasPreference::showsSelectionToolbar(const UserDefaults& defaults) {
    return storedBoolean(defaults, selectionToolbarKey, true);
}

void VeltoMacCanvasPreference::setShowsSelectionToolbar(bool shows, UserDefaults& defaults) {
    defaults.set(selectionToolbarKey, shows);
}

bool VeltoMacCanvasPreference::showsSelectionToolbar() { return showsSelectionToolbar(UserDefaults::standard()); }
void VeltoMacCanvasPreference::setShowsSelectionToolbar(bool shows) {
    setShowsSelectionToolbar(shows, UserDefaults::standard());
}

bool VeltoMacCanvasPreference::usesCoreTextFontSmoothing(const UserDefaults& defaults) {
    return storedBoolean(defaults, coreTextFontSmoothingKey, false);
}

void VeltoMacCanvasPreference::setUsesCoreTextFontSmoothing(bool uses, UserDefaults& defaults) {
    defaults.set(coreTextFontSmoothingKey, uses);
}

bool VeltoMacCanvasPreference::usesCoreTextFontSmoothing() {
    return usesCoreTextFontSmoothing(UserDefaults::standard());
}
void VeltoMacCanvasPreference::setUsesCoreTextFontSmoothing(bool uses) {
    setUsesCoreTextFontSmoothing(uses, UserDefaults::standard());
}

} // namespace velto
