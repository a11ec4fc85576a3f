/*
 * Turns whichever cause an error holds into one sentence.
 */
#include "desktop/updatecore/VeltoUpdateStorageError.hpp"

namespace velto {

std::string VeltoUpdateStorageError::description() const {
    // `std::visit` needs an overload for each alternative, so a new cause in the variant will not
    // compile until it is described here.
    struct Describe {
        std::string operator()(const VeltoUpdateFailure& failure) const { return failure.errorDescription(); }
        std::string operator()(const PrivateFileError& error) const { return error.message(); }
        std::string operator()(const VeltoUpdateDecodingError& error) const {
            return "The update file could not be decoded (" + error.reason + ").";
        }
    };
    return std::visit(Describe{}, cause);
}

} // namespace velto
