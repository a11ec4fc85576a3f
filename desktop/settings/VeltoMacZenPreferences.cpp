/*
 * Maps each zen surface to its defaults key and texts through one switch, and turns the stored
 * flags into the set of chrome to show. The key, title, identifier and name accessors each build a
 * surface's whole row and return one field of it. Flags are written and read under the same key,
 * and resolved() combines them with the canvas's own selection-toolbar preference.
 */
#include "desktop/settings/VeltoMacZenPreferences.hpp"

#include "desktop/canvas/VeltoMacCanvasPreference.hpp"
#include "desktop/settings/StoredBoolean.hpp"
#include "platform/defaults/UserDefaults.hpp"

namespace velto {

namespace {

struct SurfaceTexts {
    std::string_view key, title, identifier, name;
};

SurfaceTexts texts(VeltoMacZenSurface surface) {
    switch (surface) {
    case VeltoMacZenSurface::documentToolbar:
        return {"VeltoZenKeepsDocumentToolbar", "Keep document toolbar visible", "VeltoSettingsZenDocumentToolbar",
                "Document toolbar"};
    case VeltoMacZenSurface::selectionBar:
        return {"VeltoZenKeepsSelectionBar", "Keep selection bar visible", "VeltoSettingsZenSelectionBar",
                "Selection bar"};
    case VeltoMacZenSurface::tokenEstimate:
        return {"VeltoZenKeepsTokenEstimate", "Keep token estimate visible", "VeltoSettingsZenTokenEstimate",
                "Token estimate"};
    case VeltoMacZenSurface::constructControls:
        return {"VeltoZenKeepsConstructControls", "Keep construct controls visible",
                "VeltoSettingsZenConstructControls", "Construct controls"};
    case VeltoMacZenSurface::updateNotices:
        return {"VeltoZenKeepsUpdateNotices", "Keep update notices visible", "VeltoSettingsZenUpdateNotices",
                "Update notices"};
    }
    // Reached only by a value outside the enumeration, which gets four empty views.
    return {};
}

} // namespace

// The view outlives the temporary row because it points into a string literal.
std::string_view VeltoMacZenPreferences::key(VeltoMacZenSurface surface) { return texts(surface).key; }
std::string_view VeltoMacZenPreferences::settingTitle(VeltoMacZenSurface surface) { return texts(surface).title; }
std::string_view VeltoMacZenPreferences::accessibilityIdentifier(VeltoMacZenSurface surface) {
    return texts(surface).identifier;
}
std::string_view VeltoMacZenPreferences::displayName(VeltoMacZenSurface surface) { return texts(surface).name; }

bool VeltoMacZenPreferences::keepsVisible(VeltoMacZenSurface surface, const UserDefaults& defaults) {
    return storedBoolean(defaults, key(surface), false);
}

void VeltoMacZenPreferences::setKeepsVisible(bool keeps, VeltoMacZenSurface surface, UserDefaults& defaults) {
    defaults.set(key(surface), PropertyList(keeps));
}

VeltoMacChromeVisibility VeltoMacChromeVisibility::resolved(bool isZenMode, const UserDefaults& defaults) {
    const bool selectionBar = VeltoMacCanvasPreference::showsSelectionToolbar(defaults);
    // The values follow the field order of VeltoMacChromeVisibility. All six are Booleans, so a
    // swapped pair would still compile and show the wrong surface.
    if (!isZenMode) return {false, true, selectionBar, true, true, true};
    const auto keeps = [&](VeltoMacZenSurface surface) { return VeltoMacZenPreferences::keepsVisible(surface, defaults); };
    return {true,
            keeps(VeltoMacZenSurface::documentToolbar),
            keeps(VeltoMacZenSurface::selectionBar) && selectionBar,
            keeps(VeltoMacZenSurface::tokenEstimate),
            keeps(VeltoMacZenSurface::constructControls),
            keeps(VeltoMacZenSurface::updateNotices)};
}

} // namespace velto
