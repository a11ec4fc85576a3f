#pragma once

#include <cstdint>
#include <string>

#include "editor/theme/VeltoThemeDefinition.hpp"
#include "editor/theme/VeltoThemeName.hpp"

namespace velto {

// A theme as exported to and imported from a ".velto-theme.json" file: no
// identifier and no revision, which stored themes get on import.
struct VeltoPortableThemeDocument {
    static constexpr int64_t currentSchemaVersion = 1;

    int64_t schemaVersion = currentSchemaVersion;
    std::string name;
    VeltoThemeName baseTheme = defaultVeltoThemeName;
    VeltoThemeDefinition definition;

    static VeltoPortableThemeDocument make(std::string name, VeltoThemeName baseTheme, VeltoThemeDefinition definition) {
        return {currentSchemaVersion, std::move(name), baseTheme, std::move(definition)};
    }

    friend bool operator==(const VeltoPortableThemeDocument&, const VeltoPortableThemeDocument&) = default;
};

// The allowed interval (inclusive) and editing step of one numeric field.
struct VeltoThemeNumericRange {
    double minimum = 0;
    double maximum = 0;
    double step = 0;

    friend bool operator==(const VeltoThemeNumericRange&, const VeltoThemeNumericRange&) = default;
};

} // namespace velto
