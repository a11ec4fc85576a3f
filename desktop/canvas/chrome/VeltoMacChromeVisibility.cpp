/*
 * Ties each zen surface to its raw name and preference key through one table, and derives from the
 * stored defaults which chrome shows. The preference functions go through that table for their
 * keys, and resolved combines their answers with the selection toolbar preference.
 */
#include "desktop/canvas/chrome/VeltoMacChromeVisibility.hpp"

#include "desktop/canvas/VeltoMacCanvasPreference.hpp"
#include "platform/defaults/StoredBoolean.hpp"
#include "platform/defaults/UserDefaults.hpp"

namespace velto {

namespace {
struct SurfaceNames {
    std::string_view raw;
    std::string_view key;
};
// Indexed by the enum's numeric value, so the rows must keep the order of VeltoMacZenSurface:
// selectionBar is 1 and reads the second row. A new surface needs a row here and an entry in
// allCases.
constexpr std::array<SurfaceNames, 5> names{{
    {"documentToolbar", "VeltoZenKeepsDocumentToolbar"},
    {"selectionBar", "VeltoZenKeepsSelectionBar"},
    {"tokenEstimate", "VeltoZenKeepsTokenEstimate"},
    {"constructControls", "VeltoZenKeepsConstructControls"},
    {"updateNotices", "VeltoZenKeepsUpdateNotices"},
}};
} // namespace

std::string_view VeltoMacZenSurfaces::rawValue(VeltoMacZenSurface surface) {
    return names[static_cast<std::size_t>(surface)].raw;
}

std::optional<VeltoMacZenSurface> VeltoMacZenSurfaces::fromRawValue(std::string_view raw) {
    for (auto surface : allCases)
        if (rawValue(surface) == raw) return surface;
    return std::nullopt;
}

std::string_view VeltoMacZenSurfaces::preferenceKey(VeltoMacZenSurface surface) {
    return names[static_cast<std::size_t>(surface)].key;
}

bool VeltoMacZenPreferences::keepsVisible(VeltoMacZenSurface surface, const UserDefaults& defaults) {
    return storedBoolean(defaults, VeltoMacZenSurfaces::preferenceKey(surface), false);
}

void VeltoMacZenPreferences::setKeepsVisible(bool keeps, VeltoMacZenSurface surface, UserDefaults& defaults) {
    defaults.set(VeltoMacZenSurfaces::preferenceKey(surface), PropertyList(keeps));
}

VeltoMacChromeVisibility VeltoMacChromeVisibility::resolved(bool isZenMode, const UserDefaults& defaults) {
    const bool selection = VeltoMacCanvasPreference::showsSelectionToolbar(defaults);
    // The values are positional and follow the field order of the struct, so reordering its fields
    // would silently swap flags. The zen preferences are not read on this path.
    if (!isZenMode) return {false, true, selection, true, true, true};
    using Surface = VeltoMacZenSurface;
    auto keeps = [&](Surface surface) { return VeltoMacZenPreferences::keepsVisible(surface, defaults); };
    return {true,
            keeps(Surface::documentToolbar),
            selection && keeps(Surface::selectionBar),
            keeps(Surface::tokenEstimate),
            keeps(Surface::constructControls),
            keeps(Surface::updateNotices)};
}

} // namespace velto
