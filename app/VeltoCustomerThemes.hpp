#pragma once

#include <functional>

namespace velto {

// Sets up the customer theme coordinator, which registers itself where it
// is needed; false when it cannot be made. It comes with the theme studio:
// until then the application runs without customer themes.
inline bool startCustomerThemeCoordinator() { return false; }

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
