#pragma once

namespace velto {

class VeltoCustomerThemeCoordinator;

// The Themes window's controller. It stands in with its final name until the
// window is built: showing and reloading do nothing yet.
class VeltoCustomerThemeStudioController {
public:
    explicit VeltoCustomerThemeStudioController(VeltoCustomerThemeCoordinator& coordinator)
        : coordinator_(coordinator) {}

    void show() {}
    void reloadThemes() {}

    VeltoCustomerThemeCoordinator& coordinator() const { return coordinator_; }

private:
    VeltoCustomerThemeCoordinator& coordinator_;
};

} // namespace velto
