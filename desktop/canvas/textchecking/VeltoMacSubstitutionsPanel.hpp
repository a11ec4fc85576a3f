#pragma once

#include <functional>

namespace velto {

// Where the substitution choices are shown. The desktop has no panel of its
// own for them: the application names what shows them (the Settings
// window's tab of text checking choices). Main thread only.
class VeltoMacSubstitutionsPanel {
public:
    static void setPresenter(std::function<void()> presenter);
    // Shows the choices; nothing without a presenter.
    static void bringToFront();

private:
    static std::function<void()>& presenter();
};

} // namespace velto
