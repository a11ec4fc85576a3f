/*
 * Gives a thumbnail failure the message of whichever error it holds.
 */
#include "desktop/previews/VeltoMacThumbnailFailure.hpp"

namespace velto {

std::string VeltoMacThumbnailFailure::message() const {
    return std::visit([](const auto& error) { return error.message(); }, failure);
}

} // namespace velto
