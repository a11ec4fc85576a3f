#pragma once

#include <string>
#include <variant>

#include "app/studio/VeltoCustomerThemeLibraryError.hpp"
#include "app/studio/VeltoThemeCodecError.hpp"
#include "desktop/appearance/VeltoAppearanceError.hpp"

namespace velto {

// A system call of the platform layer that failed outside the steps the
// library names (reading an item's type, making or listing a folder).
struct VeltoStudioSystemError {
    std::string call;
    int errorNumber = 0;

    // The system's own text for the error number, as a sentence.
    std::string message() const;

    friend bool operator==(const VeltoStudioSystemError&, const VeltoStudioSystemError&) = default;
};

// Any failure the theme studio hands to the Themes window, which shows its
// sentence unchanged.
struct VeltoStudioError {
    std::variant<VeltoCustomerThemeLibraryError, VeltoThemeCodecError, VeltoStudioSystemError, VeltoAppearanceError>
        value;

    VeltoStudioError(VeltoCustomerThemeLibraryError error) : value(std::move(error)) {}
    VeltoStudioError(VeltoThemeCodecError error) : value(std::move(error)) {}
    VeltoStudioError(VeltoStudioSystemError error) : value(std::move(error)) {}
    VeltoStudioError(VeltoAppearanceError error) : value(std::move(error)) {}

    std::string message() const;

    template <typename T>
    const T* as() const {
        return std::get_if<T>(&value);
    }

    friend bool operator==(const VeltoStudioError&, const VeltoStudioError&) = default;
};

} // namespace velto
