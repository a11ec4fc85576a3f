#pragma once

#include <string>
#include <variant>

#include "editor/theme/VeltoThemeName.hpp"
#include "editor/theme/VeltoThemeSnapshot.hpp"

namespace velto {

// One row of the Themes list: a group title, a built-in theme or a stored
// customer theme.
struct VeltoThemeStudioHeading {
    std::string title;
    friend bool operator==(const VeltoThemeStudioHeading&, const VeltoThemeStudioHeading&) = default;
};
using VeltoThemeStudioRow = std::variant<VeltoThemeStudioHeading, VeltoThemeName, VeltoThemeSnapshot>;

// The theme in the editor: a built-in theme or a customer theme's identifier.
struct VeltoThemeStudioCustomer {
    std::string identifier;
    friend bool operator==(const VeltoThemeStudioCustomer&, const VeltoThemeStudioCustomer&) = default;
};
using VeltoThemeStudioSelection = std::variant<VeltoThemeName, VeltoThemeStudioCustomer>;

} // namespace velto
