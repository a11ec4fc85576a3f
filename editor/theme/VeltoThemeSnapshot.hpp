#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "editor/theme/VeltoThemeCacheIdentity.hpp"
#include "editor/theme/VeltoThemeDefinition.hpp"
#include "editor/theme/VeltoThemeName.hpp"

namespace velto {

// One theme as it is stored and passed between processes. Built-in
// snapshots have the identifier "builtin:" + the theme's raw value and
// revision 1; customer themes have a UUID identifier and a revision raised on
// every change. Nothing here checks the content: VeltoThemeProjectionValidation
// does, where a snapshot crosses a trust boundary.
struct VeltoThemeSnapshot {
    static constexpr std::string_view builtInPrefix = "builtin:";

    std::string identifier;
    uint64_t revision = 0;
    std::string displayName;
    VeltoThemeName baseTheme = defaultVeltoThemeName;
    VeltoThemeDefinition definition;

    // The snapshot of a built-in theme, rebuilt (equal) on every call.
    static VeltoThemeSnapshot builtIn(VeltoThemeName name);

    // "builtin:" followed by the theme's raw value.
    static std::string builtInIdentifier(VeltoThemeName name);

    VeltoThemeCacheIdentity cacheIdentity() const { return {identifier, revision}; }

    // Whether the identifier begins with "builtin:" (byte-exact); nothing
    // else marks a built-in snapshot.
    bool isBuiltIn() const { return identifier.starts_with(builtInPrefix); }

    friend bool operator==(const VeltoThemeSnapshot&, const VeltoThemeSnapshot&) = default;
};

} // namespace velto
