#include "app/VeltoCustomerThemes.hpp"
#include "app/studio/VeltoCustomerThemeCoordinator.hpp"

namespace velto {

// The Settings window holds the coordinator as its provider from here on.
bool startCustomerThemeCoordinator() { return VeltoCustomerThemeCoordinator::make().has_value(); }

} // namespace velto
