/*
 * Fills a built-in theme's snapshot from its name alone: the catalogue supplies the definition,
 * and the identifier carries the prefix that isBuiltIn later looks for.
 */
#include "editor/theme/VeltoThemeSnapshot.hpp"

#include "editor/theme/VeltoThemeCatalog.hpp"

namespace velto {

std::string VeltoThemeSnapshot::builtInIdentifier(VeltoThemeName name) {
    std::string identifier(builtInPrefix);
    identifier += rawValue(name);
    return identifier;
}

VeltoThemeSnapshot VeltoThemeSnapshot::builtIn(VeltoThemeName name) {
    return {
        .identifier = builtInIdentifier(name),
        .revision = 1,
        .displayName = std::string(velto::displayName(name)),
        .baseTheme = name,
        .definition = VeltoThemeCatalog::definition(name),
    };
}

} // namespace velto
