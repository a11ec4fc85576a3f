#pragma once

#include <functional>

namespace velto {

// Sets up the customer theme coordinator, which registers itself with the
// Settings window; false when it cannot be made (the library folder cannot
// be opened), and the application runs without customer themes.
bool startCustomerThemeCoordinator();

// The entry's first step: a coordinator that cannot be made, whether `start`
// answers false or throws, leaves the application without customer themes
// and the launch goes on. Answers whether one was made.
inline bool prepareCustomerThemes(const std::function<bool()>& start = startCustomerThemeCoordinator) noexcept {
    try {
        return start();
    } catch (...) {
        return false;
    }
}

} // namespace velto
