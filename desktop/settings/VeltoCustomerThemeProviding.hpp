/*
 * Abstract interface through which settings code lists customer themes, fetches one by identifier
 * and opens the studio, without depending on its implementation.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "editor/theme/VeltoThemeName.hpp"
#include "editor/theme/VeltoThemeSnapshot.hpp"

class QObject;

namespace velto {

struct VeltoCustomerThemeSummary {
    std::string identifier;
    std::string displayName;
    VeltoThemeName baseTheme = defaultVeltoThemeName;
};

// The customer theme studio as the Settings window uses it.
class VeltoCustomerThemeProviding {
public:
    virtual ~VeltoCustomerThemeProviding() = default;
    virtual std::vector<VeltoCustomerThemeSummary> customerThemeSummaries() = 0;
    // On an empty result, `VeltoMacAppearanceTag::apply` leaves the stored appearance as it was.
    virtual std::optional<VeltoThemeSnapshot> customerThemeSnapshot(const std::string& identifier) = 0;
    virtual void showCustomerThemes(QObject* sender) = 0;
};

} // namespace velto
