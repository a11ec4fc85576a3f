#pragma once

#include "editor/theme/VeltoAppearance.hpp"
#include "editor/theme/VeltoThemeDefinition.hpp"
#include "editor/theme/VeltoThemeName.hpp"

namespace velto {

// The five built-in theme definitions and the choice of theme when the theme
// follows the system appearance. Each definition is built once, on first
// request (safe when first requests race), and handed out as a copy.
namespace VeltoThemeCatalog {

VeltoThemeDefinition definition(VeltoThemeName name);

// The kept definition itself, for readers that need no copy.
const VeltoThemeDefinition& sharedDefinition(VeltoThemeName name);

// Following the system picks the light or dark member of the selected
// theme's pair; tessarwick has no light member and stays as it is.
VeltoThemeName resolvedName(VeltoThemeName selected, bool followsSystemAppearance,
                            VeltoAppearance systemAppearance);

} // namespace VeltoThemeCatalog

} // namespace velto
