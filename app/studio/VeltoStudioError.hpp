#pragma once

#include <string>
#include <variant>

#include "app/studio/VeltoCustomerThemeLibraryError.hpp"
#include "app/studio/VeltoThemeCodecError.hpp"
#include "desktop/appearance/VeltoAppearanceError.hpp"

namespace velto {

// A system call that failed outside the steps the library names (reading an
// item's type, making or listing a folder, reading an import, writing an
// export).
struct VeltoStudioSystemError {
    std::string step; // "list the folder", "publish the export"...
    int errorNumber = 0;

    // "Could not <step> (<the system's text for the error>)."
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
