/*
 * Turns whichever error the variant holds into that error's own text.
 */
#include "desktop/previews/VeltoMacQuickLookError.hpp"

namespace velto {

std::string VeltoMacQuickLookError::message() const {
    return std::visit([](const auto& error) { return error.message(); }, failure);
}

} // namespace velto
