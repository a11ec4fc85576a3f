/*
 * Builds the sentence for a studio failure, either from the system's error text or from whichever
 * error the variant holds.
 */
#include "app/studio/VeltoStudioError.hpp"

#include <system_error>

namespace velto {

std::string VeltoStudioSystemError::message() const {
    return "Could not " + step + " (" + std::system_category().message(errorNumber) + ").";
}

std::string VeltoStudioError::message() const {
    return std::visit([](const auto& error) { return error.message(); }, value);
}

} // namespace velto
