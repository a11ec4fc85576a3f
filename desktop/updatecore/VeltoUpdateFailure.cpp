/*
 * Drops any sentence passed with `cancelled`, so cancelled failures compare equal and
 * errorDescription() supplies their fixed text.
 */
#include "desktop/updatecore/VeltoUpdateFailure.hpp"

namespace velto {

VeltoUpdateFailure::VeltoUpdateFailure(Kind kind, std::string sentence)
    : kind_(kind), sentence_(kind == Kind::cancelled ? std::string() : std::move(sentence)) {}

std::string VeltoUpdateFailure::errorDescription() const {
    return kind_ == Kind::cancelled ? std::string("The update was cancelled.") : sentence_;
}

} // namespace velto
