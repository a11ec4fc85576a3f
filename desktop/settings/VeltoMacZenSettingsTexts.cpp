/*
 * Supplies the Settings title, accessibility identifier and display name of each zen surface from
 * one switch. The display names are in lower case, since the preview joins them into a list after
 * "Visible: ".
 */
#include "desktop/settings/VeltoMacZenSettingsTexts.hpp"

namespace velto::VeltoMacZenSettingsTexts {

namespace {

struct SurfaceTexts {
    std::string_view title, identifier, name;
};

SurfaceTexts texts(VeltoMacZenSurface surface) {
    switch (surface) {
    case VeltoMacZenSurface::documentToolbar:
        return {"Keep document toolbar visible", "VeltoSettingsZenDocumentToolbar", "document toolbar"};
    case VeltoMacZenSurface::selectionBar:
        return {"Keep selection bar visible", "VeltoSettingsZenSelectionBar", "selection bar"};
    case VeltoMacZenSurface::tokenEstimate:
        return {"Keep token estimate visible", "VeltoSettingsZenTokenEstimate", "token estimate"};
    case VeltoMacZenSurface::constructControls:
        return {"Keep construct controls visible", "VeltoSettingsZenConstructControls", "construct controls"};
    case VeltoMacZenSurface::updateNotices:
        return {"Keep update notices visible", "VeltoSettingsZenUpdateNotices", "update notices"};
    }
    // A value outside the enumeration gets three empty views, not an error.
    return {};
}

} // namespace

// Here and below, the returned view stays valid after the row is gone because it refers to a
// string literal.
std::string_view settingTitle(VeltoMacZenSurface surface) { return texts(surface).title; }
std::string_view accessibilityIdentifier(VeltoMacZenSurface surface) { return texts(surface).identifier; }
std::string_view displayName(VeltoMacZenSurface surface) { return texts(surface).name; }

} // namespace velto::VeltoMacZenSettingsTexts
